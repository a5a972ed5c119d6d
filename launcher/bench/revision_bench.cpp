// The revision tick, timed. Targets on the reference machine:
//   BM_TickMilTerminalesSinPedidos   one per-terminal tick over 1000 configured terminals
//                                    without request files: under 100 ms
//   BM_TickDiezMilTerminalesSinPedidos  the same tick over 10,000 terminals, beside
//   BM_UnaConsultaDiezMil               one SQL query reading all their values: the tick
//                                       within 3x that query (CPU, printed at the end)
//   BM_TickDoscientosPedidos         one per-file tick ("sleep" 0) over 200 request files,
//                                    real engine processes against the sandbox authorizer,
//                                    until all 200 answers exist: under 15 s
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/registry.h"
#include "launcher/principal.h"
#include "launcher/programa.h"
#include "platform/base/sqlite.h"
#include "platform/clock.h"
#include "platform/registry/winreg.h"
#include "sandbox/server.h"

namespace {

namespace fs = std::filesystem;
using namespace orva;
using namespace orva::launcher;

// A host whose pause, event pumping and exit do nothing, so each timed tick runs straight through
// without waiting and without ending the benchmark process.
class SinPausa : public Anfitrion {
 public:
  void pausar(std::chrono::milliseconds) override {}
  void doEvents() override {}
  void terminar() override {}
};

// A launcher that starts no process and only counts the start requests; the benchmarks without
// requests fail the run when the count is not zero after timing.
class SinProcesos : public Lanzador {
 public:
  int iniciados = 0;
  bool iniciar(const std::vector<std::string>&, std::string&) override {
    ++iniciados;
    return true;
  }
};

// The folder holding the engine and its settings file: ORVA_BIN when set and not empty, otherwise
// "bin" beside the folder of the folder holding this executable, so /x/bench/revision_bench gives
// /x/bin.
fs::path binarios() {
  if (const char* b = std::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// A scratch installation for the whole process: settings store, runtime and log below it.
struct Borrar {
  fs::path dir;
  // Runs at process exit and removes the whole scratch tree; errors go to the error code, so a
  // failed removal cannot throw from the destructor.
  ~Borrar() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Built once per process by the static lambda, which sets the environment before the Registry
// below is opened; later calls return the same folder.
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
  // "versionNueva" other than "y" selects the per-terminal pass, and the four files of each
  // terminal sit under t1..t1000, folders that are never created, so no request exists.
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
  // Checked once after all iterations: any start means a request was found where none should be.
  if (lanzador.iniciados != 0) state.SkipWithError("a tick without requests started something");
}
BENCHMARK(BM_TickMilTerminalesSinPedidos)->Unit(benchmark::kMillisecond);

// 10,000 terminals whose folders do not exist, written in one change.
constexpr int kDiezMil = 10000;
void diezMilTerminales(const fs::path& dir) {
  // Both ten-thousand-terminal benchmarks call this, and the static flag writes the terminals only
  // once per process: 4 values each, 40,000 in all, inside one transaction.
  static bool hechos = false;
  if (hechos) return;
  hechos = true;
  winreg::transaction(winreg::HKEY_LOCAL_MACHINE, [&] {
    Registry reg(bufferRegistro::Launcher);
    for (int n = 1; n <= kDiezMil; ++n) {
      std::string s = "interface\\DIRECTORIO" + std::to_string(n);
      std::string t = (dir / ("t" + std::to_string(n))).string();
      reg.grabar(s, "DirEntrada", t + "/pedido.txt");
      reg.grabar(s, "DirSalida", t + "/respuesta.txt");
      reg.grabar(s, "DirReversas", t + "/Reversa.txt");
      reg.grabar(s, "DirReversasRta", t + "/reversaRta.txt");
    }
    return true;
  });
}

void BM_TickDiezMilTerminalesSinPedidos(benchmark::State& state) {
  fs::path dir = instalacion();
  diezMilTerminales(dir);
  Registry reg(bufferRegistro::Launcher);
  reg.grabar("interface", "versionNueva", "n");
  // Set on every run, since the thousand-terminal benchmark leaves "CantidadTotal" at 1000 in the
  // same store.
  reg.grabar("Interface", "CantidadTotal", std::to_string(kDiezMil));
  SinPausa anfitrion;
  SinProcesos lanzador;
  SinAreaNotificacion area;
  principal form(anfitrion, lanzador, area, dir);
  form.RevisionC_Timer();  // a launcher's first tick opens the keys it keeps
  for (auto _ : state) form.RevisionC_Timer();
  if (lanzador.iniciados != 0) state.SkipWithError("a tick without requests started something");
}
BENCHMARK(BM_TickDiezMilTerminalesSinPedidos)->Unit(benchmark::kMillisecond);

// The floor: every terminal's values in one statement, straight from the store's file.
void BM_UnaConsultaDiezMil(benchmark::State& state) {
  fs::path dir = instalacion();
  diezMilTerminales(dir);
  sqlite::Options o;
  o.access = sqlite::Options::Access::ReadOnly;
  sqlite::Database db(dir / "registry.db", o);
  // Every value of every key whose parent is the key with fold 'INTERFACE', as section name, value
  // name and data; any other child key of that key adds rows too.
  sqlite::Statement s = db.prepare(
      "SELECT k.name, v.name, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.parent = (SELECT id FROM keys WHERE fold = 'INTERFACE')");
  for (auto _ : state) {
    std::map<std::string, std::map<std::string, std::string>> terminales;
    std::size_t leidos = 0;
    while (s.step()) {
      terminales[s.text(0)][s.text(1)] = s.blob(2);
      ++leidos;
    }
    // Reset so the next iteration steps the same prepared statement again from its first row.
    s.reset();
    // A floor of 10,000 terminals times 4 values, 40,000 rows; more rows pass, since the query
    // takes every child of that key.
    if (leidos < kDiezMil * 4) state.SkipWithError("not every value was read");
  }
}
BENCHMARK(BM_UnaConsultaDiezMil)->Unit(benchmark::kMillisecond);

// Starts the sandbox authorizer and points "hosts" and "pagina" at it; "versionNueva" "y" selects
// the per-file pass and "sleep" 0 removes its pause.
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
    // Untimed setup: old answers are removed so they cannot be counted, 200 requests are written,
    // and a fresh launcher and form are built so no state carries over from the last iteration.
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
    // Counts regular files in the output folder; anything short of 200 stops the run with the
    // count.
    for (const auto& e : fs::directory_iterator(out)) respuestas += e.is_regular_file();
    if (respuestas != kPedidos) {
      state.SkipWithError(("answers: " + std::to_string(respuestas) + " of 200").c_str());
      break;
    }
    state.ResumeTiming();
  }
  servidor.stop();
}
// Two iterations on wall-clock time, since the work is done by child engine processes whose CPU is
// not this process's.
BENCHMARK(BM_TickDoscientosPedidos)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

// Keeps the adjusted CPU time of each benchmark's plain iteration run, keyed by function name, and
// still prints everything as the console reporter does.
class Registro : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration)
        tiempos[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tiempos;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Registro registro;
  benchmark::RunSpecifiedBenchmarks(&registro);
  const auto& t = registro.tiempos;
  const char* tick = "BM_TickDiezMilTerminalesSinPedidos";
  const char* consulta = "BM_UnaConsultaDiezMil";
  // The ratio is printed only when both benchmarks ran, e.g. a 30 ms tick over a 12 ms query
  // prints 2.50 against the target of 3.
  if (t.count(tick) && t.count(consulta)) {
    std::printf(
        "tick over 10,000 terminals / one query: %.2f (%.1f ms / %.1f ms CPU), target 3 or less\n",
        t.at(tick) / t.at(consulta), t.at(tick), t.at(consulta));
  }
  benchmark::Shutdown();
  return 0;
}
