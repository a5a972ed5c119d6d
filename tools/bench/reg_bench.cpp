// orva-reg as installers run it, a whole process each time, on one store holding a key of
// 1,000 values, one of 10,000 values and one of 10,000 sub-keys; beside it the sqlite3 shell
// reading the same rows from the same file. Every figure is in one run, so the ratios
// printed at the end hold on a busy machine:
//   query 10,000 / query 1,000      linear: at most 15
//   query 10,000 / sqlite3 10,000   at most 3
//   /v in 10,000 / /v in 1,000      one value costs the same whatever the key's size
// The programs are taken from $ORVA_BIN (default: the build's bin/), so an older build can
// be measured against the same store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/winreg.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace {

namespace fs = std::filesystem;
using namespace orva::winreg;

constexpr const char* kBase = "SOFTWARE\\ORVA\\BENCH";

struct Almacen {
  Almacen() {
    // Built straight through the store's interface, in one transaction per key.
    auto llenar = [](const std::string& clave, int valores, int subclaves) {
      transaction(HKEY_LOCAL_MACHINE, [&] {
        HKEY k = 0;
        DWORD d = 0;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\" + clave, 0, KEY_WRITE, &k,
                           &d) != ERROR_SUCCESS) {
          return false;
        }
        for (int i = 0; i < valores; ++i) {
          const std::string nombre = "valor" + std::to_string(i);
          const std::string dato = "/var/lib/orva/terminales/" + std::to_string(i) + "/entrada.txt";
          RegSetValueEx(k, nombre, REG_SZ, reinterpret_cast<const unsigned char*>(dato.c_str()),
                        static_cast<DWORD>(dato.size() + 1));
        }
        for (int i = 0; i < subclaves; ++i) {
          HKEY s = 0;
          RegCreateKeyEx(k, "TERMINAL" + std::to_string(i), 0, KEY_WRITE, &s, &d);
          RegCloseKey(s);
        }
        RegCloseKey(k);
        return true;
      });
    };
    llenar("V1000", 1000, 0);
    llenar("V10000", 10000, 0);
    llenar("SUB10000", 0, 10000);
  }
  orva::pruebas::Instalacion instalacion{"reg-bench"};
};

Almacen& almacen() {
  static Almacen a;
  return a;
}

void correr(benchmark::State& state, std::vector<std::string> argv) {
  orva::process::StartOptions o;
  o.argv = std::move(argv);
  o.wait = true;
  o.stdoutFile = "/dev/null";
  double cpu = 0;
  for (auto _ : state) {
    const orva::process::StartResult r = orva::process::start(o);
    if (!r.started || r.exitCode != 0) {
      state.SkipWithError((o.argv[0] + " failed: " + r.error).c_str());
      break;
    }
    cpu += static_cast<double>(r.cpuTime.count()) / 1e3;
  }
  // The program's own CPU time (user + system): on a shared machine it moves much less with
  // the others' load than the wall time.
  state.counters["cpu_ms"] =
      cpu / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

std::string orvaReg() { return orva::pruebas::programa("orva-reg").string(); }
std::string clave(const char* hoja) { return std::string("HKLM\\") + kBase + "\\" + hoja; }

void BM_query(benchmark::State& state, const char* hoja) {
  almacen();
  correr(state, {orvaReg(), "query", clave(hoja)});
}
void BM_queryUnValor(benchmark::State& state, const char* hoja) {
  almacen();
  correr(state, {orvaReg(), "query", clave(hoja), "/v", "valor500"});
}
void BM_export(benchmark::State& state, const char* hoja) {
  Almacen& a = almacen();
  correr(state, {orvaReg(), "export", clave(hoja), (a.instalacion / "export.reg").string(), "/y"});
}
// The same rows as orva-reg query prints, read by the sqlite3 shell in their order.
void BM_sqlite3(benchmark::State& state, const char* hoja) {
  Almacen& a = almacen();
  correr(state, {"/usr/bin/sqlite3", "-readonly", a.instalacion.registro().string(),
                 std::string("SELECT v.name, v.type, v.data FROM vals v WHERE v.key = (SELECT id "
                             "FROM keys WHERE fold = '") +
                     hoja + "') ORDER BY v.rowid"});
}
void BM_sqlite3Subclaves(benchmark::State& state, const char* hoja) {
  Almacen& a = almacen();
  correr(state,
         {"/usr/bin/sqlite3", "-readonly", a.instalacion.registro().string(),
          std::string("SELECT name FROM keys WHERE parent = (SELECT id FROM keys WHERE fold = '") +
              hoja + "') ORDER BY fold"});
}

// Keeps each benchmark's time per iteration to print the ratios at the end.
class Registro : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration) {
        tiempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        if (auto c = r.counters.find("cpu_ms"); c != r.counters.end())
          cpu[r.benchmark_name()] = c->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tiempos, cpu;
};

}  // namespace

BENCHMARK_CAPTURE(BM_query, 1000, "V1000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_query, 10000, "V10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_sqlite3, 1000, "V1000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_sqlite3, 10000, "V10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_queryUnValor, 1000, "V1000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_queryUnValor, 10000, "V10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_query, subclaves10000, "SUB10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_sqlite3Subclaves, 10000, "SUB10000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_export, 10000, "V10000")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  almacen();
  Registro registro;
  benchmark::RunSpecifiedBenchmarks(&registro);
  const auto& t = registro.tiempos;
  auto razon = [&](const char* que, const std::string& a, const std::string& b, const char* meta) {
    if (t.count(a) && t.count(b)) {
      std::printf("%-34s time %6.2f (%.1f / %.1f ms), CPU %6.2f (%.1f / %.1f ms); target %s\n", que,
                  t.at(a) / t.at(b), t.at(a), t.at(b), registro.cpu[a] / registro.cpu[b],
                  registro.cpu[a], registro.cpu[b], meta);
    }
  };
  razon("query 10,000 / query 1,000", "BM_query/10000/real_time", "BM_query/1000/real_time",
        "15 or less");
  razon("query 10,000 / sqlite3 10,000", "BM_query/10000/real_time", "BM_sqlite3/10000/real_time",
        "3 or less");
  razon("/v in 10,000 / /v in 1,000", "BM_queryUnValor/10000/real_time",
        "BM_queryUnValor/1000/real_time", "about 1");
  razon("10,000 sub-keys / sqlite3 10,000", "BM_query/subclaves10000/real_time",
        "BM_sqlite3Subclaves/10000/real_time", "");
  benchmark::Shutdown();
  return 0;
}
