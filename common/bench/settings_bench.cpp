// Whole-process cost of reading settings: spawn the probe, wait for it. The median of
// the repetitions is the figure to compare with the 3 ms budget.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One store for every repetition, removed at exit.
const fs::path& storeDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("settings-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] { fs::remove_all(storeDir()); });
    return d;
  }();
  return dir;
}

void BM_ProcessOpensStoreAndReadsFiveValues(benchmark::State& state) {
  setenv("ORVA_REGISTRY", (storeDir() / "registry.db").c_str(), 1);
  orva::Registry r(orva::bufferRegistro::Interface);
  r.grabar("INTERFACE", "hosts", "http://127.0.0.1:8080");
  r.grabar("INTERFACE", "pagina", "/ws/autorizar.asmx");
  r.grabar("INTERFACE", "TimeOutConection", "60");
  r.grabar("INTERFACE", "debug", "N");
  r.grabar("INTERFACE", "versionNueva", "y");
  char* argv[] = {const_cast<char*>(PROBE), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, PROBE, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("probe did not read the five values");
      break;
    }
  }
}
BENCHMARK(BM_ProcessOpensStoreAndReadsFiveValues)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Reference: the cost of starting any process at all on this machine.
void BM_ProcessThatDoesNothing(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_ProcessThatDoesNothing)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
