// cUnzip against the unzip command on one archive of a few thousand files, some 100 MB in all,
// made here in a scratch folder: both extract it whole into an empty folder, side by side in
// one run, and the ratio of their times is printed (below 1: cUnzip is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

#include "common/unzip/cunzip.h"
#include "common/unzip/tests/ayudas.h"

namespace {

using namespace orva::unzip::prueba;

constexpr int kCarpetas = 60;
constexpr int kArchivos = 3000;
constexpr std::size_t kTamanoMaximo = 66 * 1024;  // sizes 1..66 KiB, about 100 MB in all

// Text files made of words (deflate packs them about 4:1) and binary ones half random,
// half runs, as updates carry both.
std::uint64_t generar(const fs::path& src) {
  static const char* palabras[] = {"autorizacion", "prestador", "financiador", "afiliado",
                                   "practica",     "farmacia",  "reverso",     "mensaje",
                                   "terminal",     "codigo",    "respuesta",   "fecha"};
  std::mt19937_64 azar(20261212);
  std::uniform_int_distribution<std::size_t> tamano(1024, kTamanoMaximo);
  std::uint64_t total = 0;
  for (int i = 0; i < kArchivos; ++i) {
    const std::size_t n = tamano(azar);
    std::string datos;
    datos.reserve(n + 32);
    if (i % 3 != 2) {
      while (datos.size() < n) {
        datos += palabras[azar() % 12];
        datos += (azar() % 8 == 0) ? '\n' : ' ';
        datos += std::to_string(azar() % 10000);
        datos += ' ';
      }
      datos.resize(n);
    } else {
      while (datos.size() < n) {
        const std::uint64_t v = azar();
        if (v % 2)
          datos.append(64, static_cast<char>(v >> 8));
        else
          for (int b = 0; b < 8; ++b) datos += static_cast<char>(v >> (8 * b));
      }
      datos.resize(n);
    }
    const fs::path p =
        src / ("carpeta" + std::to_string(i % kCarpetas)) /
        ((i % 3 == 2 ? "dato" : "texto") + std::to_string(i) + (i % 3 == 2 ? ".bin" : ".txt"));
    escribir(p, datos);
    total += n;
  }
  return total;
}

struct Escenario {
  Escenario() {
    bytes = generar(base / "src");
    zip = base / "bench.zip";
    if (correr({"/usr/bin/zip", "-q", "-r", zip.string(), "."}, base / "src") != 0) {
      std::fprintf(stderr, "unzip_bench: error: zip could not make %s\n", zip.c_str());
      std::exit(1);
    }
    std::printf("archive: %d files in %d folders, %.1f MB, %.1f MB packed\n", kArchivos, kCarpetas,
                static_cast<double>(bytes) / 1e6, static_cast<double>(fs::file_size(zip)) / 1e6);
  }
  Carpeta base{"unzip-bench"};
  fs::path zip;
  std::uint64_t bytes = 0;
};

Escenario& escenario() {
  static Escenario e;
  return e;
}

void vaciar(benchmark::State& state, const fs::path& destino) {
  state.PauseTiming();
  fs::remove_all(destino);
  state.ResumeTiming();
}

void BM_cUnzip(benchmark::State& state) {
  Escenario& e = escenario();
  const fs::path destino = e.base / "out-cunzip";
  for (auto _ : state) {
    vaciar(state, destino);
    orva::cUnzip z;
    z.zipFile(e.zip.string());
    z.UnzipFolder(destino.string());
    z.UseFolderNames(true);
    z.OverwriteExisting(true);
    if (z.Unzip()) state.SkipWithError("cUnzip reported a failure");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}

void BM_unzipCommand(benchmark::State& state) {
  Escenario& e = escenario();
  const fs::path destino = e.base / "out-unzip";
  for (auto _ : state) {
    vaciar(state, destino);
    fs::create_directories(destino);
    if (correr({"/usr/bin/unzip", "-q", "-o", e.zip.string()}, destino) != 0) {
      state.SkipWithError("unzip failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * e.bytes));
}

// Keeps each benchmark's time per iteration to print the ratio at the end.
class Registro : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration)
        tiempos[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tiempos;
};

}  // namespace

BENCHMARK(BM_cUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_unzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  escenario();
  Registro registro;
  benchmark::RunSpecifiedBenchmarks(&registro);
  const auto& t = registro.tiempos;
  if (t.count("BM_cUnzip") && t.count("BM_unzipCommand")) {
    std::printf("cUnzip / unzip time ratio: %.2f (cUnzip %.0f ms, unzip %.0f ms)\n",
                t.at("BM_cUnzip") / t.at("BM_unzipCommand"), t.at("BM_cUnzip"),
                t.at("BM_unzipCommand"));
  }
  benchmark::Shutdown();
  return 0;
}
