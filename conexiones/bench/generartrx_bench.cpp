// Cost of one generarTrx on the direct path over loopback HTTP: settings reads, the post,
// the answer handling and, with debug "Y", five log lines. The endpoint answers at once,
// so the figure is the control's own overhead plus one local round trip.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "sandbox/transactions/transactions.h"

namespace {

namespace fs = std::filesystem;

const fs::path& carpeta() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("conexiones-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    ::setenv("ORVA_INSTALL_DIR", d.c_str(), 1);
    ::setenv("ORVA_REGISTRY", (d / "registry.db").c_str(), 1);
    std::atexit([] { fs::remove_all(carpeta()); });
    return d;
  }();
  return dir;
}

void BM_DirectTransaction(benchmark::State& state) {
  carpeta();
  orva::Registry(orva::bufferRegistro::conexiones)
      .grabar("interface", "debug", state.range(0) ? "Y" : "N");
  orva::sandbox::transactions::TransactionServer servidor(orva::sandbox::ServerConfig{});
  if (!servidor.start()) {
    state.SkipWithError(servidor.error().c_str());
    return;
  }
  orva::conexiones::Conectar c;
  c.DireccionHost(servidor.httpUrl() + "/trx");
  c.tiempoConec(10);
  for (auto _ : state) {
    std::string mensaje = "^B02~0001^B03~020000^B11~000042^TMSG~200";
    std::string r = c.generarTrx(mensaje);
    if (r.rfind("^TMSG~210", 0) != 0) state.SkipWithError(("unexpected answer: " + r).c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DirectTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
