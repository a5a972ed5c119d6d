// Whatever dies in between, every request ends with a defined outcome: the engine is killed
// (SIGKILL) at each of its steps, and at random moments, for both request formats; then the
// launcher runs as it would on its next ticks. Afterwards the request has its answer, the
// time-out answer, or its reversal was sent; nothing is left in flight or in the queue; and
// no transaction reached the authorizer twice without a reversal between. Real engine and
// launcher processes, the sandbox authorizer recording what it received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/registry.h"
#include "engine/cola.h"
#include "platform/process/process.h"
#include "sandbox/server.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva::launcher::prueba {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAprobadaIse = "^B39~00^T22~APROBADA^";
constexpr const char* kAprobadaXml = "<CodRtaGeneral>0</CodRtaGeneral>";
constexpr const char* kTimeOutXml = "<CodRtaGeneral>130</CodRtaGeneral>";

std::vector<fs::path> mensajes(const fs::path& carpeta) {
  std::vector<fs::path> v;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().extension() == ".msg") v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

// One request's story and its end.
struct Final {
  std::string envios;     // what the authorizer got for it, in order: "200,400"
  std::string respuesta;  // "aprobada", "time-out", "ninguna", or the text when unexpected
  bool limpio = false;    // nothing in flight, nothing queued, the request file gone
  bool pausado = true;    // the engine reached the step (seam cases)
};

// Two authorizers on loopback: one that answers (after 15 ms), one that never does (an empty
// result).
class Fallas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    raiz_ = new pruebas::Carpeta("fallas");
    for (const char* nombre : {"responde", "calla"}) {
      sandbox::ServerConfig c;
      c.options.recordDir = raiz_->raiz() / nombre;
      fs::create_directories(c.options.recordDir);
      // The one that answers takes a moment, as a real one does: random kills land in the
      // wait for it too.
      c.options.defaultSwitches = std::string(nombre) == "calla" ? "empty" : "delay=15";
      auto* s = new sandbox::AuthorizerServer(c);
      ASSERT_TRUE(s->start()) << s->error();
      (std::string(nombre) == "calla" ? calla_ : responde_) = s;
    }
  }
  static void TearDownTestSuite() {
    for (auto* s : {responde_, calla_}) {
      s->stop();
      delete s;
    }
    delete raiz_;
  }

  // Everything the authorizers received for the request carrying marca, in arrival order
  // (the engine's own send comes before anything the launcher starts).
  static std::string envios(const std::string& marca) {
    std::string lista;
    for (const char* nombre : {"calla", "responde"}) {
      for (const auto& m : mensajes(raiz_->raiz() / nombre)) {
        std::string t = pruebas::leerArchivo(m);
        if (t.find(marca) == std::string::npos) continue;
        bool reversa = t.find("^TMSG~400") != std::string::npos ||
                       t.find("<TipoMsj>400</TipoMsj>") != std::string::npos;
        std::string tipo = reversa ? "400" : "200";
        lista += (lista.empty() ? "" : ",") + tipo;
      }
    }
    return lista;
  }

  // One request: dropped for terminal 1, its engine started as the launcher starts it and
  // killed at `paso` (or after `espera`, when paso is empty); then two launcher ticks.
  // pasoReversa: also kill, at that step, the engine the first tick starts for the reversal.
  Final correr(bool xml, bool calla, const std::string& paso, std::chrono::microseconds espera,
               const std::string& pasoReversa = "") {
    static int numero = 0;
    const std::string marca = "TRX" + std::to_string(++numero) + "X";
    pruebas::Instalacion inst("fallas");
    const fs::path& dir = inst.dir();
    fs::create_symlink(pruebas::programa("interface"), dir / "interface");
    fs::copy_file(pruebas::programa("WSConfig.ini"), dir / "WSConfig.ini");
    Registry reg(bufferRegistro::Launcher);
    reg.grabar("Interface", "pagina", "/autorizador.asmx");
    reg.grabar("Interface", "CantidadTotal", "1");
    const fs::path t1 = dir / "t1";
    fs::create_directories(t1);
    reg.grabar("interface\\DIRECTORIO1", "DirEntrada", (t1 / "pedido.txt").string());
    reg.grabar("interface\\DIRECTORIO1", "DirSalida", (t1 / "respuesta.txt").string());
    reg.grabar("interface\\DIRECTORIO1", "DirReversas", (t1 / "Reversa.txt").string());
    reg.grabar("interface\\DIRECTORIO1", "DirReversasRta", (t1 / "reversaRta.txt").string());
    reg.grabar("LAUNCHER", "corridaDiaria", "5/3/2026");
    reg.grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion", "https://upd.example/");
    reg.grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccionVerificador", "x");
    reg.grabar("Interface", "hosts", (calla ? calla_ : responde_)->httpUrl());

    const std::string pedido =
        xml ? "<MensajeADESFA><TipoMsj>200</TipoMsj><Id>" + marca + "</Id></MensajeADESFA>"
            : "^B02~0001^B03~000100^B37~" + marca + "^";
    pruebas::escribirArchivo(t1 / "pedido.txt", pedido);
    fs::last_write_time(t1 / "pedido.txt", fs::last_write_time(t1 / "pedido.txt") - 2s);

    std::vector<std::string> entorno = inst.entorno();
    entorno.push_back("ORVA_FAKE_TIME=2026-03-05 10:00:00");
    Final f;
    process::StartOptions o;
    o.argv = {(dir / "interface").string(),
              (t1 / "pedido.txt").string() + "," + (t1 / "respuesta.txt").string()};
    o.environment = entorno;
    o.stderrFile = dir / "interface.err";
    const fs::path aviso = dir / "aviso";
    if (!paso.empty()) o.environment.push_back("ORVA_PAUSA_PRUEBA=" + paso + ":" + aviso.string());
    process::StartResult motor = process::start(o);
    EXPECT_TRUE(motor.started) << motor.error;
    auto esperarAviso = [&] {
      bool ok = pruebas::esperarQue(
          [&] { return pruebas::leerArchivo(aviso).find('\n') != std::string::npos; }, 10s);
      pid_t pid = ok ? std::atoi(pruebas::leerArchivo(aviso).c_str()) : -1;
      fs::remove(aviso);
      return pid;
    };
    if (!paso.empty()) {
      f.pausado = esperarAviso() == motor.pid;
    } else {
      std::this_thread::sleep_for(espera);
    }
    ::kill(motor.pid, SIGKILL);
    process::waitFor(motor.pid);

    // The launcher's next ticks, against the authorizer that answers.
    reg.grabar("Interface", "hosts", responde_->httpUrl());
    for (int tick = 0; tick < 3; ++tick) {
      process::StartOptions l;
      l.argv = {(pruebas::binarios() / "launcher").string(), "--once"};
      l.environment = entorno;
      l.environment.insert(l.environment.end(),
                           {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
      if (tick == 0 && !pasoReversa.empty()) {
        // The engines it starts stop at that step; the one on the reversal is killed there.
        l.environment.push_back("ORVA_PAUSA_PRUEBA=" + pasoReversa + ":" + aviso.string());
      }
      l.stderrFile = dir / "launcher.err";
      l.wait = tick > 0 || pasoReversa.empty();
      process::StartResult r = process::start(l);
      if (!l.wait) {
        pid_t reversa = esperarAviso();
        f.pausado = f.pausado && reversa > 0;
        if (reversa > 0) ::kill(reversa, SIGKILL);
        r = process::waitFor(r.pid).value_or(process::StartResult{});
      }
      EXPECT_EQ(r.exitCode, 0) << pruebas::leerArchivo(dir / "launcher.err");
    }

    f.envios = envios(marca);
    const std::string r = pruebas::leerArchivo(t1 / "respuesta.txt");
    if (!fs::exists(t1 / "respuesta.txt")) {
      f.respuesta = "ninguna";
    } else if (r.find(xml ? kAprobadaXml : kAprobadaIse) != std::string::npos) {
      f.respuesta = "aprobada";
    } else if (xml && r.find(kTimeOutXml) != std::string::npos) {
      f.respuesta = "time-out";
    } else {
      f.respuesta = r;
    }
    f.limpio = (!fs::exists(dir / "enCurso") || fs::is_empty(dir / "enCurso")) &&
               engine::ColaReversas(dir / "colaReversas").pendientes().empty() &&
               !fs::exists(t1 / "pedido.txt") && !fs::exists(t1 / "Reversa.txt");
    if (!f.limpio || std::getenv("FALLAS_DETALLE") != nullptr) {
      std::string archivos;
      for (const auto& e : fs::recursive_directory_iterator(dir))
        archivos += "  " + e.path().string() + "\n";
      for (const char* nombre : {"calla", "responde"})
        for (const auto& m : mensajes(raiz_->raiz() / nombre))
          if (pruebas::leerArchivo(m).find(marca) != std::string::npos)
            archivos += std::string("  ") + nombre + ": " + pruebas::leerArchivo(m) + "\n";
      ADD_FAILURE() << marca << " " << f.envios << " " << f.respuesta << "\n"
                    << archivos << " launcher log:\n"
                    << pruebas::leerArchivo(dir / "Log" / "Launcher_Log_32026.log") << "\nengine:\n"
                    << pruebas::leerArchivo(dir / "interface.err");
    }
    return f;
  }

  // No transaction reached the authorizer twice without a reversal between.
  static bool sinDobleEnvio(const std::string& envios) {
    return envios.find("200,200") == std::string::npos;
  }

  static inline pruebas::Carpeta* raiz_ = nullptr;
  static inline sandbox::AuthorizerServer* responde_ = nullptr;
  static inline sandbox::AuthorizerServer* calla_ = nullptr;
};

TEST_F(Fallas, KilledAtEveryStepEveryRequestEndsWithItsDefinedOutcome) {
  struct Caso {
    bool xml;
    bool calla;  // the authorizer gives no answer
    const char* paso;
    const char* envios;     // what the authorizer gets, the launcher's ticks included
    const char* respuesta;  // what the practice software finds in the end
  };
  const Caso casos[] = {
      // caret-tilde, answered: before the journal the request is untouched and sent by the
      // next tick; once in the journal and until its answer is in place it is reversed.
      {false, false, "leer", "200", "aprobada"},
      {false, false, "diario", "400", "ninguna"},
      {false, false, "envio", "400", "ninguna"},
      {false, false, "espera", "200,400", "ninguna"},
      {false, false, "respuesta", "200,400", "ninguna"},
      {false, false, "cierre", "200", "aprobada"},
      // caret-tilde, no answer: reversed once, however late the engine died.
      {false, true, "leer", "200", "aprobada"},
      {false, true, "diario", "400", "ninguna"},
      {false, true, "envio", "400", "ninguna"},
      {false, true, "espera", "200,400", "ninguna"},
      {false, true, "reversa", "200,400", "ninguna"},
      {false, true, "cierre", "200,400", "ninguna"},
      // XML, answered: the time-out answer unless the real one was in place.
      {true, false, "leer", "200", "aprobada"},
      {true, false, "diario", "", "time-out"},
      {true, false, "envio", "", "time-out"},
      {true, false, "espera", "200", "time-out"},
      {true, false, "respuesta", "200", "time-out"},
      {true, false, "cierre", "200", "aprobada"},
      // XML, no answer.
      {true, true, "leer", "200", "aprobada"},
      {true, true, "diario", "", "time-out"},
      {true, true, "envio", "", "time-out"},
      {true, true, "espera", "200", "time-out"},
      {true, true, "respuesta", "200", "time-out"},
      {true, true, "cierre", "200", "time-out"},
  };
  std::printf("\n%-12s %-12s %-10s | %-9s %-9s | %-9s %-9s | %s\n", "formato", "autorizador",
              "paso", "envíos", "esperado", "respuesta", "esperada", "limpio");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.xml ? "xml " : "ise ") + (c.calla ? "calla " : "responde ") +
                 c.paso);
    Final f = correr(c.xml, c.calla, c.paso, {});
    std::printf("%-12s %-12s %-10s | %-9s %-9s | %-9s %-9s | %s\n", c.xml ? "XML" : "caret-tilde",
                c.calla ? "no responde" : "responde", c.paso, f.envios.c_str(), c.envios,
                f.respuesta.c_str(), c.respuesta, f.limpio ? "sí" : "NO");
    EXPECT_TRUE(f.pausado) << "the engine never reached the step";
    EXPECT_EQ(f.envios, c.envios);
    EXPECT_EQ(f.respuesta, c.respuesta);
    EXPECT_TRUE(f.limpio);
    EXPECT_TRUE(sinDobleEnvio(f.envios)) << f.envios;
  }
}

// A reversal's own engine dies: unless its answer had come and been dealt with, the reversal
// goes back to the queue and is sent again; never lost.
TEST_F(Fallas, AReversalWhoseEngineDiedIsSentAgain) {
  struct Caso {
    const char* paso;
    const char* envios;
  } casos[] = {
      {"diario", "200,400"},      // not sent: sent by the next tick
      {"envio", "200,400"},       // not sent either
      {"espera", "200,400,400"},  // sent, its answer lost with the engine: sent again
      {"cierre", "200,400"},      // answered and done
  };
  std::printf("\n%-10s | %-12s | %-12s | %s\n", "paso", "envíos", "esperado", "limpio");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.paso);
    // The request itself timed out; the first tick sends its reversal, whose engine dies.
    Final f = correr(false, true, "cierre", {}, c.paso);
    std::printf("%-10s | %-12s | %-12s | %s\n", c.paso, f.envios.c_str(), c.envios,
                f.limpio ? "sí" : "NO");
    EXPECT_TRUE(f.pausado);
    EXPECT_EQ(f.envios, c.envios);
    EXPECT_EQ(f.respuesta, "ninguna");
    EXPECT_TRUE(f.limpio);
  }
}

TEST_F(Fallas, KilledAtRandomMomentsEveryRequestEndsWithADefinedOutcome) {
  std::mt19937 azar(std::random_device{}());
  std::uniform_int_distribution<int> demora(0, 60000);  // microseconds: the engine's whole run
  std::map<std::string, int> tabla;
  constexpr int kCorridas = 100;
  for (int i = 0; i < kCorridas; ++i) {
    const bool xml = i % 2 == 1;
    const bool calla = i % 4 >= 2;
    const auto espera = std::chrono::microseconds(demora(azar));
    SCOPED_TRACE(std::to_string(i) + (xml ? " xml" : " ise") + (calla ? " calla " : " responde ") +
                 std::to_string(espera.count()) + " us");
    Final f = correr(xml, calla, "", espera);
    // The outcomes a request may have, whatever the moment of the kill.
    bool definido;
    if (xml) {
      definido = (f.respuesta == "aprobada" && f.envios == "200") ||
                 (f.respuesta == "time-out" && (f.envios.empty() || f.envios == "200"));
    } else {
      definido = (f.respuesta == "aprobada" && f.envios == "200") ||
                 (f.respuesta == "ninguna" && (f.envios == "400" || f.envios == "200,400"));
    }
    EXPECT_TRUE(definido) << f.respuesta << " after " << f.envios;
    EXPECT_TRUE(f.limpio);
    EXPECT_TRUE(sinDobleEnvio(f.envios)) << f.envios;
    ++tabla[std::string(xml ? "XML" : "caret-tilde") + " | " +
            (calla ? "no responde" : "responde   ") + " | envíos " +
            (f.envios.empty() ? "-" : f.envios) + " | respuesta " + f.respuesta];
  }
  std::printf("\n%d corridas, muerte a un momento al azar (0-60 ms):\n", kCorridas);
  for (const auto& [fila, n] : tabla) std::printf("  %3d  %s\n", n, fila.c_str());
}

}  // namespace
}  // namespace orva::launcher::prueba
