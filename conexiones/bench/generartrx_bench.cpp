// Cost of one transaction on the direct path over loopback HTTP, against the sandbox
// endpoint, which answers at once: so the figures are the sender's own overhead plus one
// local round trip each.
//   BM_BareCurlPost      the floor: a bare libcurl POST of the same body, a fresh handle (so a
//                        fresh connection) per transaction, as the control makes one
//   BM_CInterface        orva_conectar_generarTrx through liborva-conexiones.so, log off
//   BM_DirectTransaction Conectar::generarTrx linked in, with the debug log off and on
// Compare BM_CInterface with BM_BareCurlPost (target: at most 1.3 times).
#include <benchmark/benchmark.h>
#include <curl/curl.h>  // the bare baseline only: the suite's code goes through platform/http
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "orva/conexiones.h"
#include "sandbox/transactions/transactions.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMensaje = "^B02~0001^B03~020000^B11~000042^TMSG~200";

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

void debug(bool on) {
  carpeta();
  orva::Registry(orva::bufferRegistro::conexiones).grabar("interface", "debug", on ? "Y" : "N");
}

// One endpoint for every benchmark of the run.
orva::sandbox::transactions::TransactionServer& servidor() {
  static orva::sandbox::transactions::TransactionServer* s = [] {
    auto* p = new orva::sandbox::transactions::TransactionServer(orva::sandbox::ServerConfig{});
    if (!p->start()) std::abort();
    return p;
  }();
  return *s;
}

bool aprobada(std::string_view r) { return r.find("APROBADA") != std::string_view::npos; }

std::size_t juntar(char* datos, std::size_t tamano, std::size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(datos, tamano * n);
  return tamano * n;
}

void BM_BareCurlPost(benchmark::State& state) {
  const std::string url = servidor().httpUrl() + "/trx";
  const std::string cuerpo = std::string("  ") + kMensaje;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (auto _ : state) {
    CURL* c = curl_easy_init();
    curl_slist* cabeceras = curl_slist_append(nullptr, "Content-Type: text/plain");
    std::string respuesta;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(cuerpo.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, juntar);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &respuesta);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    if (curl_easy_perform(c) != CURLE_OK || !aprobada(respuesta)) state.SkipWithError("curl");
    curl_slist_free_all(cabeceras);
    curl_easy_cleanup(c);
    benchmark::DoNotOptimize(respuesta);
  }
}
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond);

void BM_CInterface(benchmark::State& state) {
  debug(false);
  orva_conectar* c = orva_conectar_create();
  const std::string url = servidor().httpUrl() + "/trx";
  orva_conectar_set_DireccionHost(c, url.c_str());
  orva_conectar_set_tiempoConec(c, 10);
  for (auto _ : state) {
    const char* respuesta = nullptr;
    std::size_t largo = 0;
    if (orva_conectar_generarTrx(c, kMensaje, std::strlen(kMensaje), &respuesta, &largo) !=
            ORVA_CONECTAR_OK ||
        !aprobada(std::string_view(respuesta, largo))) {
      state.SkipWithError("generarTrx");
    }
    benchmark::DoNotOptimize(respuesta);
  }
  orva_conectar_destroy(c);
}
BENCHMARK(BM_CInterface)->Unit(benchmark::kMicrosecond);

void BM_DirectTransaction(benchmark::State& state) {
  debug(state.range(0) != 0);
  orva::conexiones::Conectar c;
  c.DireccionHost(servidor().httpUrl() + "/trx");
  c.tiempoConec(10);
  for (auto _ : state) {
    std::string mensaje = kMensaje;
    std::string r = c.generarTrx(mensaje);
    if (!aprobada(r)) state.SkipWithError(("unexpected answer: " + r).c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DirectTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
