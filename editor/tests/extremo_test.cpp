// What the editor writes, used as it is: the editor's form saves a configuration into a
// fresh settings store, then the real launcher (--once) and engine programs run on it against
// the real sandbox-authorizer on loopback. Two terminals, a time-out whose request the engine
// stores for reversal, and the reversal the launcher then puts in the "Reversa.txt" the editor
// configured and sends from it; and the same road for an "Adesfa" interface through the
// directories it created.
// Also the editor program's own options and its single instance.
#include "editor/tests/instalacion.h"
#include "platform/process/process.h"
#include "platform/version/version.h"
#include "testing/procesos.h"
#include "testing/sandbox.h"

namespace orva::editor::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

using pruebas::binarios;
using pruebas::recibidos;

// A stored reversal waits in the installation's queue ("colaReversas/": the text in
// <name>.reversa, where it goes in <name>.destino) until the launcher's next tick puts it
// there: the texts waiting for one place, in order.
std::vector<std::string> enCola(const fs::path& instalacion, const fs::path& destino) {
  std::vector<fs::path> nombres;
  if (fs::exists(instalacion / "colaReversas"))
    for (const auto& e : fs::directory_iterator(instalacion / "colaReversas"))
      if (e.path().extension() == ".reversa") nombres.push_back(e.path());
  std::sort(nombres.begin(), nombres.end());
  std::vector<std::string> textos;
  for (const auto& n : nombres) {
    if (pruebas::leerArchivo(fs::path(n).replace_extension(".destino")) ==
        "destino=" + destino.string() + "\n")
      textos.push_back(pruebas::leerArchivo(n));
  }
  return textos;
}


constexpr const char* kPedido1 = "^B02~0001^B03~000100^";
constexpr const char* kPedido2 = "^B02~0002^B03~000200^";
constexpr const char* kAprobada = "^B39~00^T22~APROBADA^";

class EditorExtremo : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    // The installation: the engine and its SOAP template beside the launcher's directory,
    // and an updater that does nothing (the launcher's daily part starts it).
    pruebas::instalarMotor(dir_);
    entorno_ = inst_->entorno();
    entorno_.insert(entorno_.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  }
  void TearDown() override {
    sandbox_.reset();
    Instalacion::TearDown();
  }

  // Starts sandbox-authorizer on the port of the previous run (any free one the first time),
  // recording into its own folder. Returns its address.
  std::string sandbox(const std::string& registro, const std::vector<std::string>& extra = {}) {
    sandbox_.reset();
    fs::create_directories(dir_ / registro);
    std::vector<std::string> argv{"sandbox-authorizer", "--http", std::to_string(puerto_),
                                  "--record", (dir_ / registro).string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sandbox_ = std::make_unique<pruebas::ServidorSandbox>(argv, dir_ / (registro + ".out"));
    if (sandbox_->direccion().empty()) {
      ADD_FAILURE() << "sandbox-authorizer printed no address";
      return {};
    }
    puerto_ = sandbox_->puerto();
    return sandbox_->direccion();
  }

  void launcherUnaVez() {
    auto r = pruebas::launcherUnaVez(entorno_);
    ASSERT_TRUE(r.inicio) << r.error;
    ASSERT_EQ(r.codigo, 0) << r.errores;
  }

  // The installer's save: answers "No" to the sheet and must end the form.
  void grabarYSalir() {
    dialogos_.respuestas = {Respuesta::No};
    form().cmbOk_Click();
    ASSERT_TRUE(form().terminado) << ::testing::PrintToString(textos(dialogos_));
  }

  // The editor program's standard output and error, and its exit code.
  std::string editorProgram(const std::vector<std::string>& args, int& codigo,
                            std::vector<std::string> entorno = {}) {
    pruebas::Orden o{.argv = {(binarios() / "editor").string()}, .entorno = entorno_};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.entorno.insert(o.entorno.end(), entorno.begin(), entorno.end());
    auto r = pruebas::ejecutar(o);
    EXPECT_TRUE(r.inicio) << r.error;
    codigo = r.codigo;
    return r.salida + r.errores;
  }

  std::vector<std::string> entorno_;
  std::unique_ptr<pruebas::ServidorSandbox> sandbox_;
  int puerto_ = 0;
};

TEST_F(EditorExtremo, TwoTerminalsATimeOutAndItsReversalFromTheEditorsReversaTxt) {
  std::string url = sandbox("pasada1");
  ASSERT_FALSE(url.empty());

  // The installer: a pharmacy interface over ADSL to the sandbox, a one-second time-out,
  // two terminals with 8-character names on the first drive.
  Principal& f = form();
  f.cmbTipoInterface_Click(4);
  f.conecOpt_Click(1);
  f.Change(Campo::txtHost, url);
  f.Change(Campo::txtTimeOutConection, "1");
  f.chkDebug_Click(true);
  f.CkLargo_Click(true);
  f.Change(Campo::TxtCantidad, "2");
  dialogos_.textos = {"1", "2"};
  f.Directorios_Click();
  grabarYSalir();

  // The files each terminal's practice software uses, as the launcher reads them.
  auto ruta = [](int n, const char* valor) {
    return fs::path(leer("interface\\DIRECTORIO" + std::to_string(n), valor));
  };
  const fs::path t1 = unidad1() / "orva" / "PC000001", t2 = unidad1() / "orva" / "PC000002";
  EXPECT_EQ(ruta(1, "DirEntrada"), t1 / "000001in.txt");
  EXPECT_EQ(ruta(2, "DirReversas"), t2 / "Reversa.txt");
  ASSERT_TRUE(fs::is_directory(t1));
  ASSERT_TRUE(fs::is_directory(t2));

  // Pass 1: terminal 1's request is answered.
  escribir(ruta(1, "DirEntrada"), kPedido1);
  launcherUnaVez();
  EXPECT_THAT(contenido(ruta(1, "DirSalida")), HasSubstr(kAprobada));
  EXPECT_FALSE(fs::exists(ruta(1, "DirEntrada")));
  auto mensajes = recibidos(dir_ / "pasada1");
  ASSERT_EQ(mensajes.size(), 1u);
  EXPECT_THAT(mensajes[0], StartsWith(kPedido1));
  EXPECT_THAT(mensajes[0], EndsWith("^TMSG~200"));

  // Pass 2: the authorizer answers after 3 s, past the editor's time-out: no answer for
  // terminal 2, its request kept in the Reversa.txt of its directory.
  sandbox("pasada2", {"--delay", "3000"});
  escribir(ruta(2, "DirEntrada"), kPedido2);
  launcherUnaVez();
  EXPECT_FALSE(fs::exists(ruta(2, "DirSalida"))) << "the engine gave up after 1 s";
  EXPECT_EQ(enCola(dir_, ruta(2, "DirReversas")),
            std::vector<std::string>{std::string(kPedido2) + "\r\n"});
  EXPECT_EQ(recibidos(dir_ / "pasada2").size(), 1u);

  // Pass 3: the launcher finds that file through the editor's "DirReversas" and sends the
  // reversal; a reversal leaves no answer file.
  sandbox("pasada3");
  launcherUnaVez();
  mensajes = recibidos(dir_ / "pasada3");
  ASSERT_EQ(mensajes.size(), 1u);
  EXPECT_THAT(mensajes[0], StartsWith(kPedido2));
  EXPECT_THAT(mensajes[0], EndsWith("^TMSG~400"));
  EXPECT_FALSE(fs::exists(ruta(2, "DirReversas")));
  EXPECT_FALSE(fs::exists(ruta(2, "DirReversasRta")));
  EXPECT_FALSE(fs::exists(ruta(2, "DirSalida")));
}

TEST_F(EditorExtremo, AdesfaDirectoriesCarryRequestsTimeOutsAndReversals) {
  std::string url = sandbox("pasada1");
  ASSERT_FALSE(url.empty());
  fs::create_directories(unidad2() / "farmacia");

  Principal& f = form();
  f.cmbTipoInterface_Click(3);
  f.conecOpt_Click(2);
  f.Change(Campo::txtHost, url);
  f.Change(Campo::txtTimeOutConection, "1");
  f.Unidades_Change(1);
  f.cmdSeleccionar_Click();
  f.Dir1_DblClick(0);  // "farmacia"
  f.cmdAceptar_Click();
  grabarYSalir();
  const fs::path b = unidad2() / "farmacia" / "orva";
  EXPECT_EQ(leer("interface", "pathReversaI"), (b / "back" / "ida").string());

  escribir(b / "ida" / "a.txt", kPedido1);
  launcherUnaVez();
  EXPECT_THAT(contenido(b / "rta" / "a.txt"), HasSubstr(kAprobada));

  sandbox("pasada2", {"--delay", "3000"});
  escribir(b / "ida" / "b.txt", kPedido2);
  launcherUnaVez();
  EXPECT_FALSE(fs::exists(b / "rta" / "b.txt"));
  EXPECT_EQ(enCola(dir_, b / "back" / "ida" / "b.txt"),
            std::vector<std::string>{std::string(kPedido2) + "\r\n"})
      << "the time-out request waits for the editor's pathReversaI";

  sandbox("pasada3");
  launcherUnaVez();
  auto mensajes = recibidos(dir_ / "pasada3");
  ASSERT_EQ(mensajes.size(), 1u);
  EXPECT_THAT(mensajes[0], StartsWith(kPedido2));
  EXPECT_THAT(mensajes[0], EndsWith("^TMSG~400"));
  EXPECT_FALSE(fs::exists(b / "back" / "ida" / "b.txt"));
}

TEST_F(EditorExtremo, TheProgramsOptionsAndItsSingleInstance) {
  int codigo = -1;
  EXPECT_THAT(editorProgram({"--help"}, codigo), HasSubstr("usage: editor [--pdf FILE]"));
  EXPECT_EQ(codigo, 0);
  EXPECT_EQ(editorProgram({"--version"}, codigo), orva::version::texto("editor"));
  EXPECT_EQ(codigo, 0);
  EXPECT_THAT(editorProgram({"--pdf"}, codigo),
              StartsWith("editor: error: --pdf needs a file name"));
  EXPECT_EQ(codigo, 1);
  EXPECT_THAT(editorProgram({"--nada"}, codigo),
              StartsWith("editor: error: unknown option --nada"));
  EXPECT_EQ(codigo, 1);
  EXPECT_THAT(editorProgram({}, codigo), HasSubstr("editor: error: no display"));
  EXPECT_EQ(codigo, 3);
  {
    auto otro = process::InstanceLock::acquire("editor");
    ASSERT_NE(otro, nullptr);
    EXPECT_EQ(editorProgram({}, codigo, {"QT_QPA_PLATFORM=offscreen"}),
              "editor: another editor is already open\n");
    EXPECT_EQ(codigo, 2);
  }
}

}  // namespace
}  // namespace orva::editor::prueba
