// The revision tick, timed. Targets on the reference machine:
//   BM_TickMilTerminalesSinPedidos   one per-terminal tick over 1000 configured terminals
//                                    without request files: under 100 ms
//   BM_TickDoscientosPedidos         one per-file tick ("sleep" 0) over 200 request files,
//                                    real engine processes against the sandbox authorizer,
//                                    until all 200 answers exist: under 15 s
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/registry.h"
#include "launcher/principal.h"
#include "launcher/programa.h"
#include "platform/clock.h"
#include "sandbox/server.h"

namespace {

namespace fs = std::filesystem;
using namespace orva;
using namespace orva::launcher;

class SinPausa : public Anfitrion {
 public:
  void pausar(std::chrono::milliseconds) override {}
  void doEvents() override {}
  void terminar() override {}
};

class SinProcesos : public Lanzador {
 public:
  int iniciados = 0;
  bool iniciar(const std::vector<std::string>&, std::string&) override {
    ++iniciados;
    return true;
  }
};

fs::path binarios() {
  if (const char* b = std::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// A scratch installation for the whole process: settings store, runtime and log below it.
struct Borrar {
  fs::path dir;
  ~Borrar() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

fs::path instalacion() {
  static Borrar borrar;
  static fs::path dir = [] {
    std::string plantilla = (fs::temp_directory_path() / "launcher-bench-XXXXXX").string();
    fs::path d = mkdtemp(plantilla.data());
    setenv("ORVA_INSTALL_DIR", d.c_str(), 1);
    setenv("ORVA_REGISTRY", (d / "registry.db").c_str(), 1);
    setenv("ORVA_USER_REGISTRY", (d / "user.db").c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", d.c_str(), 1);
    fs::create_symlink(binarios() / "interface", d / "interface");
    fs::copy_file(binarios() / "WSConfig.ini", d / "WSConfig.ini");
    Registry reg(bufferRegistro::Launcher);
    // The daily part has run today; the updater's addresses are set.
    reg.grabar("LAUNCHER", "corridaDiaria", fechaHoy());
    reg.grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccion", "https://upd.example/");
    reg.grabar("Aplicaciones\\ACTUALIZADOR\\INTERFACE", "direccionVerificador", "x");
    borrar.dir = d;
    return d;
  }();
  return dir;
}

void BM_TickMilTerminalesSinPedidos(benchmark::State& state) {
  fs::path dir = instalacion();
  Registry reg(bufferRegistro::Launcher);
  reg.grabar("interface", "versionNueva", "n");
  reg.grabar("Interface", "CantidadTotal", "1000");
  for (int n = 1; n <= 1000; ++n) {
    std::string s = "interface\\DIRECTORIO" + std::to_string(n);
    std::string t = (dir / ("t" + std::to_string(n))).string();
    reg.grabar(s, "DirEntrada", t + "/pedido.txt");
    reg.grabar(s, "DirSalida", t + "/respuesta.txt");
    reg.grabar(s, "DirReversas", t + "/Reversa.txt");
    reg.grabar(s, "DirReversasRta", t + "/reversaRta.txt");
  }
  SinPausa anfitrion;
  SinProcesos lanzador;
  SinAreaNotificacion area;
  principal form(anfitrion, lanzador, area, dir);
  for (auto _ : state) form.RevisionC_Timer();
  if (lanzador.iniciados != 0) state.SkipWithError("a tick without requests started something");
}
BENCHMARK(BM_TickMilTerminalesSinPedidos)->Unit(benchmark::kMillisecond);

void BM_TickDoscientosPedidos(benchmark::State& state) {
  fs::path dir = instalacion();
  sandbox::AuthorizerServer servidor(sandbox::ServerConfig{});
  if (!servidor.start()) {
    state.SkipWithError(servidor.error().c_str());
    return;
  }
  Registry reg(bufferRegistro::Launcher);
  reg.grabar("Interface", "hosts", servidor.httpUrl());
  reg.grabar("Interface", "pagina", "/autorizador.asmx");
  reg.grabar("interface", "versionNueva", "y");
  reg.grabar("interface", "sleep", "0");
  fs::path in = dir / "input", out = dir / "output";
  SinPausa anfitrion;
  SinAreaNotificacion area;
  constexpr int kPedidos = 200;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(in);
    fs::create_directories(out);
    for (int i = 0; i < kPedidos; ++i)
      std::ofstream(in / ("p" + std::to_string(i) + ".txt")) << "^B02~0001^B03~000100^";
    ProcesoLanzador lanzador;
    principal form(anfitrion, lanzador, area, dir);
    state.ResumeTiming();

    form.RevisionC_Timer();
    lanzador.esperarTodos();  // every engine has written its answer when it ends

    state.PauseTiming();
    int respuestas = 0;
    for (const auto& e : fs::directory_iterator(out)) respuestas += e.is_regular_file();
    if (respuestas != kPedidos) {
      state.SkipWithError(("answers: " + std::to_string(respuestas) + " of 200").c_str());
      break;
    }
    state.ResumeTiming();
  }
  servidor.stop();
}
BENCHMARK(BM_TickDoscientosPedidos)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
