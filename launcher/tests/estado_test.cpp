// What an operator sees and what the launcher says as it runs: launcher --status over a
// scratch installation with real engine and updater processes, the engines' ends in the log,
// and a state folder the launcher cannot write.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/cola.h"
#include "engine/prueba.h"
#include "launcher/estado.h"
#include "launcher/programa.h"
#include "launcher/tests/ayudas.h"
#include "platform/process/process.h"
#include "platform/version/version.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"
#include "testing/sandbox.h"

namespace orva::launcher::prueba {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
using pruebas::binarios;

class Estado : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    entorno_ = inst_->entorno();
    entorno_.insert(entorno_.end(), {"ORVA_FAKE_TIME=2026-03-05 10:00:00", "DISPLAY=",
                                     "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "JOURNAL_STREAM="});
  }

  pruebas::Corrida launcher(std::vector<std::string> args, std::vector<std::string> extra = {}) {
    pruebas::Orden o;
    o.argv = {(binarios() / "launcher").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.entorno = entorno_;
    o.entorno.insert(o.entorno.end(), extra.begin(), extra.end());
    return pruebas::ejecutar(o);
  }
  QJsonObject json() {
    auto r = launcher({"--status", "--json"});
    EXPECT_EQ(r.codigo, 0) << r.errores;
    QJsonParseError error;
    QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r.salida), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << r.salida;
    return d.object();
  }

  std::vector<std::string> entorno_;
};

// The four things an operator looks for, each seen by text and by JSON: a terminal's
// request waiting, a request in flight (its engine paused, then killed), a stored reversal
// and an update run that failed.
TEST_F(Estado, ShowsPendingInFlightReversalAndFailedUpdate) {
  pruebas::instalarMotor(dir_, "#!/bin/sh\nexit 2\n");  // the updater cannot go ahead
  terminal(1);
  terminal(2);
  grabar("Interface", "CantidadTotal", "2");
  // The daily part starts the updater; --once waits for it and records how it ended.
  auto una = launcher({"--once"});
  ASSERT_EQ(una.codigo, 0) << una.errores;

  escribir(t(1, "pedido.txt"));
  escribir(t(2, "pedido.txt"));
  const fs::path aviso = dir_ / "aviso";
  pruebas::Orden motor;
  motor.argv = {(binarios() / "interface").string(),
                t(2, "pedido.txt").string() + "," + t(2, "respuesta.txt").string()};
  motor.entorno = entorno_;
  motor.entorno.push_back(std::string(engine::prueba::kVariable) + "=diario:" + aviso.string());
  pruebas::ProcesoEnMarcha enVuelo(motor, dir_ / "motor.out", dir_ / "motor.err");
  ASSERT_TRUE(pruebas::esperarArchivo(aviso, 20s)) << pruebas::leerArchivo(dir_ / "motor.err");
  const pid_t pidMotor = enVuelo.pid();

  bool guardado = false;
  ASSERT_TRUE(
      engine::ColaReversas(dir_ / engine::kCarpetaCola)
          .guardar("20260305100000-1-abcdef", t(1, "Reversa.txt"), "^B02~0001^\r\n", &guardado));
  ASSERT_TRUE(guardado);

  auto texto = launcher({"--status"});
  EXPECT_EQ(texto.codigo, 0) << texto.errores;
  EXPECT_THAT(texto.salida, HasSubstr("1: pedido pendiente " + t(1, "pedido.txt").string()));
  EXPECT_THAT(texto.salida, HasSubstr("2: sin pedido pendiente"));
  EXPECT_THAT(texto.salida, HasSubstr("En curso: 1"));
  EXPECT_THAT(texto.salida, HasSubstr("motor " + std::to_string(pidMotor) + " vivo"));
  EXPECT_THAT(texto.salida, HasSubstr("Reversas guardadas: 1"));
  EXPECT_THAT(texto.salida, HasSubstr(t(1, "Reversa.txt").string() + " (esperando)"));
  EXPECT_THAT(texto.salida, HasSubstr("FALLÓ (código 2"));
  EXPECT_THAT(texto.salida, HasSubstr("Launcher_Log_32026.log"));

  QJsonObject j = json();
  EXPECT_TRUE(j["completo"].toBool());
  EXPECT_EQ(j["pedidosPendientes"].toInt(), 1);
  QJsonArray terminales = j["terminales"].toArray();
  ASSERT_EQ(terminales.size(), 2);
  EXPECT_TRUE(terminales[0].toObject()["pedido"].toObject()["existe"].toBool());
  EXPECT_FALSE(terminales[1].toObject()["pedido"].toObject()["existe"].toBool());
  QJsonArray enCurso = j["enCurso"].toArray();
  ASSERT_EQ(enCurso.size(), 1);
  EXPECT_EQ(enCurso[0].toObject()["entrada"].toString().toStdString(), t(2, "pedido.txt").string());
  EXPECT_EQ(enCurso[0].toObject()["pid"].toInt(), pidMotor);
  EXPECT_TRUE(enCurso[0].toObject()["motorVivo"].toBool());
  QJsonArray reversas = j["reversas"].toArray();
  ASSERT_EQ(reversas.size(), 1);
  EXPECT_EQ(reversas[0].toObject()["destino"].toString().toStdString(),
            t(1, "Reversa.txt").string());
  QJsonObject act = j["actualizacion"].toObject();
  EXPECT_EQ(act["codigo"].toInt(-1), 2);
  EXPECT_TRUE(act["fallida"].toBool());
  EXPECT_FALSE(act["corriendo"].toBool());
  EXPECT_EQ(j["enlace"].toObject()["tipo"].toString(), "permanente");
  EXPECT_FALSE(j["logs"].toArray().isEmpty());

  // Its engine dies: the entry stays, now for the launcher to complete.
  EXPECT_EQ(enVuelo.parar(SIGKILL), 128 + SIGKILL);
  texto = launcher({"--status"});
  EXPECT_THAT(texto.salida, HasSubstr("motor " + std::to_string(pidMotor) + " terminado"));
  EXPECT_FALSE(json()["enCurso"].toArray()[0].toObject()["motorVivo"].toBool());
}

// A store that cannot be read is never "nothing pending": the status says it is incomplete,
// by its exit code, on standard error and in the JSON.
TEST_F(Estado, AnUnreadableStoreIsAnIncompleteStatus) {
  terminal(1);
  escribir(t(1, "pedido.txt"));
  std::ofstream(inst_->registro(), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');

  auto texto = launcher({"--status"});
  EXPECT_EQ(texto.codigo, static_cast<int>(Salida::EstadoIncompleto));
  EXPECT_THAT(texto.salida, HasSubstr("ESTADO INCOMPLETO"));
  EXPECT_THAT(texto.errores, HasSubstr("launcher: error: "));
  EXPECT_THAT(texto.errores, HasSubstr(inst_->registro().string()));

  auto j = launcher({"--status", "--json"});
  EXPECT_EQ(j.codigo, static_cast<int>(Salida::EstadoIncompleto));
  QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(j.salida)).object();
  EXPECT_FALSE(o["completo"].toBool(true));
  EXPECT_FALSE(o["errores"].toArray().isEmpty());
}

// Every engine the launcher starts is reaped and its end logged with its request path and
// what its exit code means; under systemd the same lines go to standard error.
TEST_F(Estado, EnginesEndsAreLoggedAndGoToTheJournalUnderSystemd) {
  pruebas::instalarMotor(dir_);
  grabar("APLICACIONES\\CLIGENER", "Conexion", "X");  // no link: time-out answers at once
  terminal(1);
  terminal(2);
  grabar("Interface", "CantidadTotal", "2");
  escribir(t(1, "pedido.txt"), "^B02~0001^B03~000100^");
  escribir(t(2, "pedido.txt"), "");  // an empty request is dropped

  // Under systemd standard error is the journal's stream, and JOURNAL_STREAM names it.
  const fs::path diario = dir_ / "journal.err";
  std::ofstream(diario).close();
  struct stat st {};
  ASSERT_EQ(::stat(diario.c_str(), &st), 0);
  process::StartOptions o;
  o.argv = {(binarios() / "launcher").string(), "--once"};
  o.environment = entorno_;
  o.environment.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
                          std::to_string(st.st_ino));
  o.wait = true;
  o.stderrFile = diario;
  auto fin = process::start(o);
  ASSERT_EQ(fin.exitCode, 0) << pruebas::leerArchivo(diario);
  const std::string log = logTexto();
  EXPECT_THAT(log, HasSubstr("de " + t(1, "pedido.txt").string() + ": código 0, pedido atendido"));
  EXPECT_THAT(log, HasSubstr("de " + t(2, "pedido.txt").string() +
                             ": código 5, pedido vacío o ausente; se descarta"));
  EXPECT_THAT(log, HasSubstr("Terminó el actualizador"));
  EXPECT_THAT(pruebas::leerArchivo(diario), HasSubstr("Launcher:Terminó el motor"));
  EXPECT_TRUE(fs::exists(t(1, "respuesta.txt")));

  // Standard error somewhere else than the stream JOURNAL_STREAM names: the log alone.
  escribir(t(1, "pedido.txt"), "^B02~0001^B03~000100^");
  grabar("LAUNCHER", "corridaDiaria", fechaHoy());
  auto r = launcher({"--once"}, {"JOURNAL_STREAM=8:12345"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_THAT(r.errores, Not(HasSubstr("Terminó el motor")));
}

// A launcher that could write neither state nor log would do nothing and say nothing: it
// says why and ends with its own code. Another user on a root-owned (or read-only)
// installation, and a log folder that is a file.
TEST_F(Estado, AStateFolderItCannotWriteIsAClearError) {
  pruebas::instalarMotor(dir_);
  terminal(1);
  escribir(t(1, "pedido.txt"));

  std::vector<std::string> orden;
  if (::geteuid() == 0) {
    // nobody, with a lock folder of its own so the lock is not what stops it.
    const fs::path run = dir_.parent_path() / (dir_.filename().string() + "-run");
    fs::create_directories(run);
    ASSERT_EQ(::chown(run.c_str(), 65534, 65534), 0);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    pruebas::Orden o;
    o.argv = {"/usr/bin/setpriv",
              "--reuid=65534",
              "--regid=65534",
              "--clear-groups",
              (binarios() / "launcher").string(),
              "--once"};
    o.entorno = entorno_;
    o.entorno.push_back("ORVA_RUNTIME_DIR=" + run.string());
    auto r = pruebas::ejecutar(o);
    fs::remove_all(run);
    EXPECT_EQ(r.codigo, static_cast<int>(Salida::SinEscritura)) << r.errores;
    EXPECT_THAT(r.errores, HasSubstr("launcher: error: "));
    EXPECT_THAT(r.errores, HasSubstr("el launcher no se inicia"));
  } else {
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    auto r = launcher({"--once"});
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(r.codigo, static_cast<int>(Salida::SinEscritura)) << r.errores;
    EXPECT_THAT(r.errores, HasSubstr("no se puede escribir"));
  }
  EXPECT_TRUE(fs::exists(t(1, "pedido.txt")));  // nothing was started

  fs::remove_all(dir_ / "Log");
  std::ofstream(dir_ / "Log") << "no soy una carpeta";
  auto r = launcher({"--once"});
  EXPECT_EQ(r.codigo, static_cast<int>(Salida::SinEscritura));
  EXPECT_THAT(r.errores, HasSubstr("no se puede crear la carpeta de registros"));
  EXPECT_TRUE(fs::exists(t(1, "pedido.txt")));
}

TEST_F(Estado, HelpVersionAndOptionErrors) {
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string salida, errores;
  };
  const std::vector<Caso> casos = {
      {{"--help"}, 0, "Exit codes:", ""},
      {{"--version"}, 0, version::texto("launcher"), ""},
      {{"--json"}, 1, "", "--json goes with --status"},
      {{"--status", "--once"}, 1, "", "--status runs no revision"},
      {{"--estado"}, 1, "", "unknown option --estado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args[0]);
    auto r = launcher(c.args);
    EXPECT_EQ(r.codigo, c.codigo);
    if (c.args[0] == "--version") {
      EXPECT_EQ(r.salida, c.salida);
    } else {
      EXPECT_THAT(r.salida, HasSubstr(c.salida));
    }
    EXPECT_THAT(r.errores, HasSubstr(c.errores));
  }
}

}  // namespace
}  // namespace orva::launcher::prueba
