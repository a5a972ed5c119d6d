// The program actualizador as the launcher starts it: a real process, the sandbox update
// server on loopback, a real settings store, real programs stopped and started.
#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"
#include "updater/tests/instalacion.h"

namespace orva::updater::prueba {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

fs::path binarios() {
  if (const char* b = std::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// Waits up to two seconds for a file to have content (programs started and not waited for).
std::string esperarArchivo(const fs::path& p) {
  for (int i = 0; i < 200 && contenido(p).empty(); ++i) std::this_thread::sleep_for(10ms);
  return contenido(p);
}

constexpr const char* kManifiesto = R"(<?xml version="1.0"?>
<actualizacion>
  <aplicaciones>
    <app nombre="/aplicaciones/demonio.exe"><v>3</v><reg>false</reg><parar>1</parar><dir></dir></app>
    <app nombre="/aplicaciones/actual.exe"><v>2</v><reg>false</reg><parar>0</parar><dir>\bin</dir></app>
    <app nombre="/aplicaciones/ausente.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones>
  <archivosVarios>
    <f nombre="/varios/ayuda.txt"><v>4</v><dir>docs\</dir></f>
  </archivosVarios>
  <ejecutarSiempre>
    <e nombre="/siempre/limpiar.exe"/>
  </ejecutarSiempre>
</actualizacion>
)";

class Extremo : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    entorno_ = {"ORVA_INSTALL_DIR=" + dir_.string(),
                "ORVA_REGISTRY=" + (dir_ / "registry.db").string(),
                "ORVA_USER_REGISTRY=" + (dir_ / "user.db").string(),
                "ORVA_RUNTIME_DIR=" + (dir_ / "run").string(),
                "ORVA_FAKE_TIME=2026-03-05 10:00:00",
                "SSL_CERT_FILE=" + (dir_ / "cert.pem").string(),
                "no_proxy=*",
                "DISPLAY=",
                "WAYLAND_DISPLAY=",
                "QT_QPA_PLATFORM="};
    fs::copy_file(binarios() / "actualizador", dir_ / "actualizador");
  }
  void TearDown() override {
    for (pid_t p : vivos_) {
      ::kill(p, SIGKILL);
      process::waitFor(p);
    }
    Instalacion::TearDown();
  }
  process::StartResult actualizador(std::vector<std::string> args = {}) {
    process::StartOptions o;
    o.argv = {(dir_ / "actualizador").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = entorno_;
    o.workingDirectory = dir_;
    o.wait = true;
    o.stderrFile = dir_ / "actualizador.err";
    return process::start(o);
  }
  void correr(std::vector<std::string> args = {}) {
    auto r = actualizador(std::move(args));
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0) << contenido(dir_ / "actualizador.err");
  }
  // A running program of the installation: a copy of sleep under the given name.
  pid_t programaCorriendo(const std::string& nombre) {
    fs::copy_file("/bin/sleep", dir_ / nombre, fs::copy_options::overwrite_existing);
    process::StartOptions o;
    o.argv = {(dir_ / nombre).string(), "30"};
    auto r = process::start(o);
    EXPECT_TRUE(r.started) << r.error;
    vivos_.push_back(r.pid);
    return r.pid;
  }
  std::vector<std::string> entorno_;
  std::vector<pid_t> vivos_;
};

TEST_F(Extremo, FullRunInstallsWhatIsNewerStopsAndRestartsProgramsAndRecordsTheDay) {
  servidor();
  enServidor("config.xml", kManifiesto);
  enServidor("aplicaciones/demonio.exe", "#!/bin/sh\necho iniciado >> \"$PWD/demonio.marca\"\n");
  enServidor("varios/ayuda.txt", "ayuda nueva");
  enServidor("siempre/limpiar.exe", "#!/bin/sh\necho limpio > \"$PWD/limpiar.marca\"\n");
  // ausente.exe is not on the server: its failure is logged and the run goes on.
  version("/aplicaciones/demonio.exe", "2");
  version("/aplicaciones/actual.exe", "2");
  escribir(dir_ / "bin" / "actual", "instalado");
  pid_t viejo = programaCorriendo("demonio");
  pid_t viejoOtro = programaCorriendo("OldDemonio");  // the name ends alike: stopped too

  correr();

  // The stop-and-start program was stopped (both processes), replaced and started again.
  auto fin = process::waitFor(viejo);
  ASSERT_TRUE(fin.has_value());
  EXPECT_EQ(fin->exitCode, 128 + SIGKILL);
  auto finOtro = process::waitFor(viejoOtro);
  ASSERT_TRUE(finOtro.has_value());
  EXPECT_EQ(finOtro->exitCode, 128 + SIGKILL);
  std::erase(vivos_, viejo);
  std::erase(vivos_, viejoOtro);
  EXPECT_EQ(esperarArchivo(dir_ / "demonio.marca"), "iniciado\n");
  EXPECT_EQ(esperarArchivo(dir_ / "limpiar.marca"), "limpio\n");
  EXPECT_EQ(contenido(dir_ / "docs" / "ayuda.txt"), "ayuda nueva");
  EXPECT_EQ(contenido(dir_ / "bin" / "actual"), "instalado");

  EXPECT_EQ(version("/aplicaciones/demonio.exe"), "3");
  EXPECT_EQ(version("/varios/ayuda.txt"), "4");
  EXPECT_EQ(version("/aplicaciones/ausente.exe"), "");
  EXPECT_EQ(act("ultimaAct"), "5/3/2026");
  EXPECT_EQ(act("fechaNueva"), "5/3/2026");
  EXPECT_EQ(act("fechaHoy"), "5/3/2026");
  EXPECT_EQ(act("hayActPendiente"), "false");
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 60 R\r\nTrue\r\n");

  EXPECT_EQ(log(),
            "5-3-2026::10:00:00--Se actualizo correctamente /aplicaciones/demonio.exe\r\n"
            "5-3-2026::10:00:00--Error 404: Not Found\nComuniquese con Linea de Ayuda"
            " No se pudo actualizar /aplicaciones/ausente.exe\r\n"
            "5-3-2026::10:00:00-- Se actualizo correctamente /varios/ayuda.txt\r\n");
  EXPECT_THAT(
      servidor_->recibidos(),
      ElementsAre("GET /actRemota/archivos.asp?usuario=&password=&archivo=config&aplicacion=",
                  "GET /actRemota/aplicaciones/demonio.zip?usuario=&password=",
                  "GET /actRemota/aplicaciones/ausente.zip?usuario=&password=",
                  "GET /actRemota/varios/ayuda.zip?usuario=&password=",
                  "GET /actRemota/siempre/limpiar.zip?usuario=&password="));
}

TEST_F(Extremo, ACurrentStopAndStartProgramIsNotStoppedButStartedAtTheEnd) {
  servidor();
  enServidor("config.xml", kManifiesto);
  version("/aplicaciones/demonio.exe", "3");
  escribir(dir_ / "demonio", "#!/bin/sh\necho iniciado >> \"$PWD/demonio.marca\"\n");
  fs::permissions(dir_ / "demonio", fs::perms::owner_all);
  correr();
  EXPECT_EQ(esperarArchivo(dir_ / "demonio.marca"), "iniciado\n");
  EXPECT_THAT(servidor_->recibidos(), ::testing::Not(::testing::Contains(HasSubstr("demonio"))));
}

TEST_F(Extremo, AProgramStillRunningIsReplacedWithoutDisturbingIt) {
  servidor();
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/ocupado.exe"><v>2</v><reg>true</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");
  enServidor("aplicaciones/ocupado.exe", "version nueva");
  pid_t corriendo = programaCorriendo("ocupado");
  correr();
  EXPECT_EQ(contenido(dir_ / "ocupado"), "version nueva");
  EXPECT_EQ(::kill(corriendo, 0), 0) << "not flagged for stop: left running";
  EXPECT_EQ(version("/aplicaciones/ocupado.exe"), "2");
  EXPECT_EQ(log(), "5-3-2026::10:00:00--Se actualizo correctamente /aplicaciones/ocupado.exe\r\n");
}

TEST_F(Extremo, AnyArgumentOnlyChecksAndRecordsThatAnUpdateIsPending) {
  servidor();
  enServidor("config.xml", kManifiesto);
  version("/aplicaciones/demonio.exe", "3");
  version("/aplicaciones/actual.exe", "2");
  version("/aplicaciones/ausente.exe", "1");
  version("/varios/ayuda.txt", "4");

  // Everything current (a missing file does not count here): nothing recorded.
  correr({"-x"});
  EXPECT_EQ(act("hayActPendiente"), "");
  EXPECT_EQ(act("fechaNueva"), "");

  version("/varios/ayuda.txt", "3");
  correr({"cualquier", "cosa"});
  EXPECT_EQ(act("hayActPendiente"), "true");
  EXPECT_EQ(act("fechaNueva"), "5/3/2026");
  EXPECT_EQ(act("ultimaAct"), "");
  EXPECT_EQ(version("/varios/ayuda.txt"), "3");
  EXPECT_FALSE(fs::exists(dir_ / "docs"));
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
  EXPECT_EQ(log(), "");
  EXPECT_EQ(servidor_->recibidos().size(), 2u) << "only the manifest, twice";
}

TEST_F(Extremo, ManifestProblemsAreLoggedOnceAndNothingIsRecorded) {
  servidor();
  correr();  // no manifest on the server
  enServidor("config.xml", "<aplicaciones><a nombre=");
  correr();
  EXPECT_EQ(log(),
            "5-3-2026::10:00:00--El servidor no se encuentra disponible\r\n"
            "5-3-2026::10:00:00--El xml esta mal formado\r\n");
  EXPECT_EQ(act("ultimaAct"), "");
  std::string antes = log();
  correr({"x"});  // the check-only run logs nothing
  EXPECT_EQ(log(), antes);
  EXPECT_FALSE(fs::exists(dir_ / "downloads"));
}

TEST_F(Extremo, NoConnectionOrASecondInstanceDoesNothing) {
  servidor();
  enServidor("config.xml", kManifiesto);
  red("Conexion", "X");
  correr();
  EXPECT_EQ(contenido(dir_ / "debug.tmp"), "Coneccion 60 X\r\nFalse\r\n");
  red("Conexion", "R");
  {
    auto otro = process::InstanceLock::acquire("actualizador");
    ASSERT_NE(otro, nullptr);
    auto r = actualizador();
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 3);
  }
  EXPECT_TRUE(servidor_->recibidos().empty());
  EXPECT_EQ(act("ultimaAct"), "");
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace orva::updater::prueba
