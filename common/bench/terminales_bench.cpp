// Reading the four folders of each of 10,000 terminals (sections INTERFACE\DIRECTORIO<n>),
// as a launcher tick does, four ways side by side in one run:
//   BM_PorValorAbriendoLaClave  each value opens its key by walking the path, as every read
//                               did before keys were kept open
//   BM_PorValor                 Registry::leer per value, keys kept open
//   BM_PorSeccion               Registry::leerSeccion per terminal: one statement each
//   BM_UnaConsulta              one SQL query reading every terminal's values (the floor)
// Target: BM_PorSeccion within 3x BM_UnaConsulta. Kept keys are opened on the first pass
// (a launcher's first tick); the figures are of the passes after it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "common/registry.h"
#include "platform/base/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace orva;
using namespace orva::winreg;

constexpr int kTerminales = 10000;
// The four values stored for each terminal. comprobar expects every one to be read for every
// terminal: 4 × 10000 = 40000 reads per pass.
constexpr const char* kValores[] = {"DirEntrada", "DirSalida", "DirReversas", "DirReversasRta"};

// Builds the store in a temporary folder named after this process and points ORVA_REGISTRY at its
// database. The Registry variants and the direct SQL query therefore read the same file.
struct Almacen {
  Almacen() {
    fs::create_directories(dir);
    setenv("ORVA_REGISTRY", (dir / "registry.db").c_str(), 1);
    // Every terminal's four values are written inside one transaction call on HKEY_LOCAL_MACHINE.
    transaction(HKEY_LOCAL_MACHINE, [] {
      Registry r(bufferRegistro::Launcher);
      for (int n = 1; n <= kTerminales; ++n) {
        const std::string base = "/srv/orva/terminal" + std::to_string(n) + "/";
        for (const char* v : kValores) {
          r.grabar("interface\\DIRECTORIO" + std::to_string(n), v, base + v + ".txt");
        }
      }
      return true;
    });
  }
  ~Almacen() { fs::remove_all(dir); }
  fs::path dir = fs::temp_directory_path() / ("terminales-bench-" + std::to_string(::getpid()));
};

// A function-local static: the store is built on first use and removed by ~Almacen at process
// exit.
Almacen& almacen() {
  static Almacen a;
  return a;
}

std::string seccion(int n) { return "interface\\DIRECTORIO" + std::to_string(n); }

// A pass that misses or adds a value is reported as an error instead of a time, so a fast figure
// cannot come from skipped reads.
void comprobar(benchmark::State& state, std::size_t leidos) {
  if (leidos != kTerminales * 4) state.SkipWithError("not every value was read");
}

void BM_PorValorAbriendoLaClave(benchmark::State& state) {
  almacen();
  for (auto _ : state) {
    std::size_t leidos = 0;
    for (int n = 1; n <= kTerminales; ++n) {
      const std::string ruta = Registry::rutaSeccion(seccion(n));
      for (const char* v : kValores) {
        HKEY key = 0;
        // The key is opened and closed for every single value, 40000 opens per pass; the kept-key
        // variants avoid this cost.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, ruta, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        unsigned char buffer[bufferRegistro::Launcher];
        DWORD largo = sizeof buffer;
        DWORD tipo = 0;
        if (RegQueryValueEx(key, v, &tipo, buffer, &largo) == ERROR_SUCCESS && largo > 1) ++leidos;
        RegCloseKey(key);
      }
    }
    comprobar(state, leidos);
  }
}

void BM_PorValor(benchmark::State& state) {
  almacen();
  // One Registry serves all passes, so keys opened on the first pass are reused by the timed
  // passes after it.
  const Registry r(bufferRegistro::Launcher);
  for (auto _ : state) {
    std::size_t leidos = 0;
    for (int n = 1; n <= kTerminales; ++n) {
      const std::string s = seccion(n);
      for (const char* v : kValores) leidos += !r.leer(s, v).empty();
    }
    comprobar(state, leidos);
  }
}

void BM_PorSeccion(benchmark::State& state) {
  almacen();
  const Registry r(bufferRegistro::Launcher);
  for (auto _ : state) {
    std::size_t leidos = 0;
    for (int n = 1; n <= kTerminales; ++n) {
      // One leerSeccion call per terminal returns all four values together; texto then looks each
      // one up by name.
      const Valores valores = r.leerSeccion(seccion(n));
      for (const char* v : kValores) leidos += !valores.texto(v).empty();
    }
    comprobar(state, leidos);
  }
}

void BM_UnaConsulta(benchmark::State& state) {
  Almacen& a = almacen();
  sqlite::Options o;
  o.access = sqlite::Options::Access::ReadOnly;
  sqlite::Database db(a.dir / "registry.db", o);
  // Prepared once and rewound with reset after each pass. It selects every value under every child
  // of the key folded to INTERFACE.
  sqlite::Statement s = db.prepare(
      "SELECT k.name, v.name, v.data FROM keys k JOIN vals v ON v.key = k.id "
      "WHERE k.parent = (SELECT id FROM keys WHERE fold = 'INTERFACE')");
  for (auto _ : state) {
    std::map<std::string, std::map<std::string, std::string>> terminales;
    std::size_t leidos = 0;
    while (s.step()) {
      // leidos counts rows, so any extra value under those sections would take the count past
      // 40000 and fail comprobar.
      terminales[s.text(0)][s.text(1)] = s.blob(2);
      ++leidos;
    }
    s.reset();
    comprobar(state, leidos);
  }
}

// A console reporter that also keeps each benchmark's adjusted CPU time per iteration, keyed by
// function name, for the ratios main prints.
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

}  // namespace

BENCHMARK(BM_PorValorAbriendoLaClave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PorValor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PorSeccion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnaConsulta)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The store is built before any benchmark runs, so building it is never inside a timed region.
  almacen();
  Registro registro;
  benchmark::RunSpecifiedBenchmarks(&registro);
  const auto& t = registro.tiempos;
  if (t.count("BM_UnaConsulta")) {
    for (const char* b : {"BM_PorValorAbriendoLaClave", "BM_PorValor", "BM_PorSeccion"}) {
      if (t.count(b)) {
        // Prints each variant's CPU time as a multiple of the one-query floor. For example, 6 ms
        // against 2 ms prints 3.00, the BM_PorSeccion target.
        std::printf("%-28s / one query: %6.2f  (%.1f ms / %.1f ms CPU)%s\n", b,
                    t.at(b) / t.at("BM_UnaConsulta"), t.at(b), t.at("BM_UnaConsulta"),
                    std::string(b) == "BM_PorSeccion" ? "  target 3 or less" : "");
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
