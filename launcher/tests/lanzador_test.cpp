// The launcher's own process starter (real children: their ends collected, logged and the
// updater's run recorded), the icon the daily part hides coming back, and the dial-up
// caller's panel reaching the form while conectar dials (the real control over the
// remote-access stand-in).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>

#include "common/dialogs.h"
#include "dialbox/cartel.h"
#include "launcher/estado.h"
#include "launcher/programa.h"
#include "launcher/tests/ayudas.h"
#include "platform/ras/rastool.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::HasSubstr;

class Lanzador : public Instalacion {
 protected:
  // A stand-in program in the scratch folder that runs guion.
  std::string programa(const std::string& nombre, const std::string& guion) {
    const fs::path p = dir_ / nombre;
    std::ofstream(p) << "#!/bin/sh\n" << guion << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
};

TEST_F(Lanzador, EndsAreCollectedLoggedAndTheUpdatersRunRecorded) {
  ProcesoLanzador lanzador;
  std::vector<std::pair<std::string, int>> terminados;
  lanzador.alTerminar = [&](const std::vector<std::string>& a, int codigo) {
    terminados.emplace_back(fs::path(a[0]).filename().string(), codigo);
  };
  std::string error;
  const std::string motor = programa("interface", "exit 7");
  ASSERT_TRUE(lanzador.iniciar({motor, "/x/pedido.txt,/x/respuesta.txt", ",R"}, error)) << error;
  ASSERT_TRUE(lanzador.iniciar({programa("muerto", "kill -9 $$")}, error)) << error;
  ASSERT_TRUE(lanzador.iniciar({programa("actualizador", "sleep 0.2; exit 1")}, error)) << error;

  // While the updater runs, --status says so.
  EXPECT_TRUE(leerEstado(dir_).actualizacion.corriendo);
  EXPECT_TRUE(pruebas::esperarQue(
      [&] {
        lanzador.recoger();
        return lanzador.enMarcha() == 0;
      },
      std::chrono::seconds(10)));

  std::sort(terminados.begin(), terminados.end());
  EXPECT_EQ(terminados, (std::vector<std::pair<std::string, int>>{
                            {"actualizador", 1}, {"interface", 7}, {"muerto", 128 + 9}}));
  const std::string log = logTexto();
  EXPECT_THAT(log, HasSubstr("Terminó el motor (proceso"));
  EXPECT_THAT(log, HasSubstr(") de /x/pedido.txt: código 7, no se pueden leer los ajustes"));
  EXPECT_THAT(log, HasSubstr("código 137, terminado por la señal 9"));
  EXPECT_THAT(log, HasSubstr("Terminó el actualizador"));

  auto act = leerEstado(dir_).actualizacion;
  EXPECT_FALSE(act.corriendo);
  ASSERT_TRUE(act.codigo.has_value());
  EXPECT_EQ(*act.codigo, 1);
  EXPECT_TRUE(act.fallida());
  EXPECT_GE(act.fin, act.inicio);
}

TEST_F(Lanzador, TheIconTheDailyPartHidesComesBackWhenTheUpdaterEnds) {
  form().iniciar();
  form().RevisionC_Timer();
  ASSERT_EQ(actualizaciones(), 1);
  EXPECT_FALSE(form().TrayArea1.Visible());
  form().finActualizador();
  EXPECT_TRUE(form().TrayArea1.Visible());
  // Closing meanwhile: it stays away.
  form().Form_Unload();
  form().finActualizador();
  EXPECT_FALSE(form().TrayArea1.Visible());
}

TEST_F(Lanzador, TheCallersPanelReachesTheFormWhileItDials) {
  std::ostringstream salida, error;
  ASSERT_EQ(rastool::run({"reiniciar"}, salida, error), 0) << error.str();
  ASSERT_EQ(rastool::run({"entrada", "ORVA", "5551234"}, salida, error), 0) << error.str();
  ASSERT_EQ(rastool::run({"resultado", "*", "conecta:50"}, salida, error), 0) << error.str();
  grabar("APLICACIONES\\CLIGENER", "Conexion", "I");
  grabar("aplicaciones\\CLIGENER", "Entry", "ORVA");
  grabar("APLICACIONES\\CLIGENER", "colgar", "true");
  dialbox::registrarICaller(std::make_shared<SinDialogos>());

  std::vector<std::pair<bool, std::string>> vistos;
  form().alCartel = [&](const dialbox::PanelCartel& p) {
    vistos.emplace_back(p.mostrado(), p.ctlMsg.texto);
  };
  const int eventos = anfitrion_.eventos;
  ASSERT_TRUE(form().conectar());
  EXPECT_GT(anfitrion_.eventos, eventos + 4) << "the form's events ran while it dialled";
  EXPECT_NE(
      std::find(vistos.begin(), vistos.end(), std::pair{true, std::string("Conectando con ORVA")}),
      vistos.end());
  EXPECT_EQ(vistos.back(), (std::pair{true, std::string("Conectado")}));
  form().hangUp();
  EXPECT_FALSE(vistos.back().first) << "the panel goes with the caller";
}

// The per-file mode's status: the requests waiting in each input folder (only what the pass
// would take) and the newest answers, newest first.
TEST_F(Lanzador, ThePerFileStatusListsWaitingRequestsAndNewestAnswers) {
  grabar("interface", "versionNueva", "Y");
  escribir(dir_ / "input" / "b.xml");
  escribir(dir_ / "input" / "a.txt");
  escribir(dir_ / "input" / "nota.doc");  // never a request
  escribir(dir_ / "output" / "viejo.txt");
  escribir(dir_ / "output" / "nuevo.txt");
  fs::last_write_time(dir_ / "output" / "viejo.txt",
                      fs::last_write_time(dir_ / "output" / "nuevo.txt") - std::chrono::hours(1));

  auto e = leerEstado(dir_);
  ASSERT_TRUE(e.completo()) << e.errores.front();
  ASSERT_TRUE(e.porArchivo);
  ASSERT_EQ(e.carpetas.size(), 2u);
  const auto& directas = e.carpetas[1];
  EXPECT_EQ(directas.nombre, "directas");
  ASSERT_EQ(directas.pedidos.size(), 2u);
  EXPECT_EQ(fs::path(directas.pedidos[0].ruta).filename(), "a.txt");
  EXPECT_EQ(fs::path(directas.pedidos[1].ruta).filename(), "b.xml");
  ASSERT_EQ(directas.respuestas.size(), 2u);
  EXPECT_EQ(fs::path(directas.respuestas[0].ruta).filename(), "nuevo.txt");
  EXPECT_EQ(e.pedidosPendientes(), 2);
  // By default the reversal folder is the answer folder: the pass refuses it, and so does the
  // status (answers are no reversals waiting).
  EXPECT_TRUE(e.carpetas[0].pedidos.empty());
  EXPECT_THAT(e.carpetas[0].nota, HasSubstr("son la misma carpeta"));

  grabar("interface", "pathReversaI", (dir_ / "reversas").string());
  escribir(dir_ / "reversas" / "r.txt");
  e = leerEstado(dir_);
  ASSERT_EQ(e.carpetas[0].pedidos.size(), 1u);
  EXPECT_EQ(e.carpetas[0].nota, "");
  EXPECT_EQ(e.pedidosPendientes(), 3);
}

// The display is asked again on every tick: a name in the environment is not enough, its
// socket must be there (a session that is not up yet, or has ended, has none).
TEST_F(Lanzador, ADisplayCountsOnceItsSocketIsThere) {
  const fs::path wayland = dir_ / "wayland-0";
  pruebas::VariableTemporal qt("QT_QPA_PLATFORM", std::nullopt);
  pruebas::VariableTemporal x("DISPLAY", std::nullopt);
  pruebas::VariableTemporal w("WAYLAND_DISPLAY", wayland.string());
  EXPECT_FALSE(hayPantalla());

  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", wayland.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_TRUE(hayPantalla());
  ::close(fd);
  fs::remove(wayland);
  EXPECT_FALSE(hayPantalla());

  {
    pruebas::VariableTemporal remoto("DISPLAY", "servidor:0");  // remote X: taken as it is
    EXPECT_TRUE(hayPantalla());
  }
  pruebas::VariableTemporal elegido("QT_QPA_PLATFORM", "offscreen");
  EXPECT_TRUE(hayPantalla());
}

}  // namespace
}  // namespace orva::launcher::prueba
