// What the editor writes, used as it is: the editor's form saves a configuration into a
// fresh settings store, then the real launcher (--once) and engine programs run on it against
// the real sandbox-authorizer on loopback. Two terminals, a time-out whose request the engine
// stores for reversal, and the reversal the launcher then puts in the "Reversa.txt" the editor
// configured and sends from it; and the same road for an "Adesfa" interface through the
// directories it created.
// Also the editor program's own options and its single instance.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "editor/tests/instalacion.h"
#include "platform/process/process.h"
#include "platform/version/version.h"

namespace orva::editor::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

fs::path binarios() {
  if (const char* b = std::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string contenido(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void escribir(const fs::path& p, const std::string& texto) {
  std::ofstream(p, std::ios::binary) << texto;
}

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
  for (auto n : nombres) {
    if (contenido(fs::path(n).replace_extension(".destino")) ==
        "destino=" + destino.string() + "\n")
      textos.push_back(contenido(n));
  }
  return textos;
}

// The messages a sandbox run received, in order.
std::vector<std::string> recibidos(const fs::path& registro) {
  std::vector<fs::path> archivos;
  if (fs::exists(registro))
    for (const auto& e : fs::directory_iterator(registro))
      if (e.path().extension() == ".msg") archivos.push_back(e.path());
  std::sort(archivos.begin(), archivos.end());
  std::vector<std::string> v;
  for (const auto& a : archivos) v.push_back(contenido(a));
  return v;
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
    fs::create_symlink(binarios() / "interface", dir_ / "interface");
    fs::copy_file(binarios() / "WSConfig.ini", dir_ / "WSConfig.ini");
    escribir(dir_ / "actualizador", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir_ / "actualizador", fs::perms::owner_all);
    fs::create_directories(dir_ / "run");
    ::setenv("ORVA_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    entorno_ = {"ORVA_INSTALL_DIR=" + dir_.string(),
                "ORVA_REGISTRY=" + (dir_ / "registry.db").string(),
                "ORVA_USER_REGISTRY=" + (dir_ / "user.db").string(),
                "ORVA_RUNTIME_DIR=" + (dir_ / "run").string(),
                "DISPLAY=",
                "WAYLAND_DISPLAY=",
                "QT_QPA_PLATFORM="};
  }
  void TearDown() override {
    detenerSandbox();
    ::unsetenv("ORVA_RUNTIME_DIR");
    Instalacion::TearDown();
  }

  // Starts sandbox-authorizer on the port of the previous run (any free one the first time),
  // recording into its own folder. Returns its address.
  std::string sandbox(const std::string& registro, const std::vector<std::string>& extra = {}) {
    detenerSandbox();
    fs::create_directories(dir_ / registro);
    process::StartOptions o;
    o.argv = {(binarios() / "sandbox-authorizer").string(), "--http", std::to_string(puerto_),
              "--record", (dir_ / registro).string()};
    o.argv.insert(o.argv.end(), extra.begin(), extra.end());
    fs::path impreso = dir_ / (registro + ".out");
    o.stdoutFile = impreso;
    auto r = process::start(o);
    EXPECT_TRUE(r.started) << r.error;
    if (!r.started) return {};
    sandbox_ = r.pid;
    for (int i = 0; i < 1000; ++i) {
      std::string out = contenido(impreso);
      if (auto nl = out.find('\n'); nl != std::string::npos) {
        std::string url = out.substr(0, nl);
        puerto_ = std::stoi(url.substr(url.rfind(':') + 1));
        return url;
      }
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "sandbox-authorizer printed no address";
    return {};
  }
  void detenerSandbox() {
    if (sandbox_ <= 0) return;
    ::kill(sandbox_, SIGTERM);
    process::waitFor(sandbox_);
    sandbox_ = -1;
  }

  void launcherUnaVez() {
    process::StartOptions o;
    o.argv = {(binarios() / "launcher").string(), "--once"};
    o.environment = entorno_;
    o.wait = true;
    o.stderrFile = dir_ / "launcher.err";
    auto r = process::start(o);
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0) << contenido(dir_ / "launcher.err");
  }

  // The installer's save: answers "No" to the sheet and must end the form.
  void grabarYSalir() {
    dialogos_.respuestas = {Respuesta::No};
    form().cmbOk_Click();
    ASSERT_TRUE(form().terminado) << ::testing::PrintToString(textos(dialogos_));
  }

  std::string editorProgram(const std::vector<std::string>& args, int& codigo,
                            std::vector<std::string> entorno = {}) {
    process::StartOptions o;
    o.argv = {(binarios() / "editor").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = entorno_;
    o.environment.insert(o.environment.end(), entorno.begin(), entorno.end());
    o.wait = true;
    o.stdoutFile = dir_ / "editor.out";
    o.stderrFile = dir_ / "editor.out";
    auto r = process::start(o);
    EXPECT_TRUE(r.started) << r.error;
    codigo = r.exitCode;
    return contenido(dir_ / "editor.out");
  }

  std::vector<std::string> entorno_;
  pid_t sandbox_ = -1;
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
