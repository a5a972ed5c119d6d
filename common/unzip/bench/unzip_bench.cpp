// cUnzip against the unzip command on three shapes of archive, made here in a scratch folder:
//   mixto      3,000 files in 60 folders, 1-66 KiB of text and binary, about 100 MB
//   diminutos  20,000 files of 10-200 bytes in 100 folders (tables and small updates)
//   grandes    4 files of 24 MB
// Both extract each archive whole into an empty folder, side by side in one run, and the
// ratio of their times is printed per shape (below 1: cUnzip is faster). Target: at most
// 1.0 on every shape.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "common/unzip/cunzip.h"
#include "common/unzip/tests/ayudas.h"
#include "platform/process/process.h"

namespace {

using namespace orva::unzip::prueba;

// Text made of words (deflate packs it about 4:1) or binary half random, half runs, as
// updates carry both.
std::string contenido(std::mt19937_64& azar, std::size_t n, bool texto) {
  static const char* palabras[] = {"autorizacion", "prestador", "financiador", "afiliado",
                                   "practica",     "farmacia",  "reverso",     "mensaje",
                                   "terminal",     "codigo",    "respuesta",   "fecha"};
  std::string datos;
  datos.reserve(n + 32);
  if (texto) {
    while (datos.size() < n) {
      datos += palabras[azar() % 12];
      datos += (azar() % 8 == 0) ? '\n' : ' ';
      datos += std::to_string(azar() % 10000);
      datos += ' ';
    }
  } else {
    while (datos.size() < n) {
      const std::uint64_t v = azar();
      if (v % 2)
        datos.append(64, static_cast<char>(v >> 8));
      else
        for (int b = 0; b < 8; ++b) datos += static_cast<char>(v >> (8 * b));
    }
  }
  datos.resize(n);
  return datos;
}

struct Forma {
  const char* nombre;
  int archivos;
  int carpetas;
  std::size_t minimo, maximo;  // bytes per file
};
constexpr Forma kFormas[] = {
    {"mixto", 3000, 60, 1024, 66 * 1024},
    {"diminutos", 20000, 100, 10, 200},
    {"grandes", 4, 1, 24 << 20, 24 << 20},
};

struct Escenario {
  explicit Escenario(const Forma& f) : base(std::string("unzip-bench-") + f.nombre) {
    std::mt19937_64 azar(20261212);
    std::uniform_int_distribution<std::size_t> tamano(f.minimo, f.maximo);
    for (int i = 0; i < f.archivos; ++i) {
      const std::size_t n = tamano(azar);
      const bool texto = i % 3 != 2;
      escribir(base / "src" / ("carpeta" + std::to_string(i % f.carpetas)) /
                   ((texto ? "texto" : "dato") + std::to_string(i) + (texto ? ".txt" : ".bin")),
               contenido(azar, n, texto));
      bytes += n;
    }
    zip = base / "bench.zip";
    if (correr({"/usr/bin/zip", "-q", "-r", zip.string(), "."}, base / "src") != 0) {
      std::fprintf(stderr, "unzip_bench: error: zip could not make %s\n", zip.c_str());
      std::exit(1);
    }
    fs::remove_all(base / "src");
    std::printf("%s: %d files in %d folders, %.1f MB, %.1f MB packed\n", f.nombre, f.archivos,
                f.carpetas, static_cast<double>(bytes) / 1e6,
                static_cast<double>(fs::file_size(zip)) / 1e6);
  }
  Carpeta base;
  fs::path zip;
  std::uint64_t bytes = 0;
};

Escenario& escenario(int forma) {
  static std::map<int, std::unique_ptr<Escenario>> hechos;
  auto& e = hechos[forma];
  if (!e) e = std::make_unique<Escenario>(kFormas[forma]);
  return *e;
}

void vaciar(benchmark::State& state, const fs::path& destino) {
  state.PauseTiming();
  fs::remove_all(destino);
  state.ResumeTiming();
}

double cpuPropio() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// CPU time (user + system) per extraction beside the wall time: on a shared machine the
// wall time of either side moves with the others' load, its CPU time much less.
void BM_cUnzip(benchmark::State& state, int forma) {
  Escenario& e = escenario(forma);
  const fs::path destino = e.base / "out-cunzip";
  double cpu = 0;
  for (auto _ : state) {
    vaciar(state, destino);
    const double antes = cpuPropio();
    orva::cUnzip z;
    z.zipFile(e.zip.string());
    z.UnzipFolder(destino.string());
    z.UseFolderNames(true);
    z.OverwriteExisting(true);
    if (z.Unzip()) state.SkipWithError("cUnzip reported a failure");
    cpu += cpuPropio() - antes;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}

void BM_unzipCommand(benchmark::State& state, int forma) {
  Escenario& e = escenario(forma);
  const fs::path destino = e.base / "out-unzip";
  double cpu = 0;
  for (auto _ : state) {
    vaciar(state, destino);
    fs::create_directories(destino);
    orva::process::StartOptions o;
    o.argv = {"/usr/bin/unzip", "-q", "-o", e.zip.string()};
    o.workingDirectory = destino;
    o.wait = true;
    o.stdoutFile = o.stderrFile = "/dev/null";
    const orva::process::StartResult r = orva::process::start(o);
    if (!r.started || r.exitCode != 0) state.SkipWithError("unzip failed");
    cpu += static_cast<double>(r.cpuTime.count()) / 1e3;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}

// Keeps each benchmark's time per iteration to print the ratio at the end.
class Registro : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration) {
        tiempos[r.run_name.function_name] = r.GetAdjustedRealTime();
        cpu[r.run_name.function_name] = r.counters.at("cpu_ms").value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tiempos, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // One shape after the other, cUnzip and unzip in turn on each.
  // Each archive is made when its first benchmark runs (--benchmark_filter=diminutos makes
  // only that one).
  for (int i = 0; i < static_cast<int>(std::size(kFormas)); ++i) {
    const std::string forma = kFormas[i].nombre;
    benchmark::RegisterBenchmark(("cUnzip/" + forma).c_str(),
                                 [i](benchmark::State& s) { BM_cUnzip(s, i); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark(("unzip/" + forma).c_str(),
                                 [i](benchmark::State& s) { BM_unzipCommand(s, i); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
  }
  Registro registro;
  benchmark::RunSpecifiedBenchmarks(&registro);
  const auto& t = registro.tiempos;
  for (const Forma& f : kFormas) {
    const std::string forma = f.nombre;
    if (!t.count("cUnzip/" + forma) || !t.count("unzip/" + forma)) continue;
    const double c = t.at("cUnzip/" + forma), u = t.at("unzip/" + forma);
    const double cc = registro.cpu.at("cUnzip/" + forma), uc = registro.cpu.at("unzip/" + forma);
    std::printf("%-10s cUnzip / unzip: time %.2f (%.0f / %.0f ms), CPU %.2f (%.0f / %.0f ms)\n",
                f.nombre, c / u, c, u, cc / uc, cc, uc);
  }
  benchmark::Shutdown();
  return 0;
}
