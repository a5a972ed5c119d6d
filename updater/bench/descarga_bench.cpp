// The updater's memory while it downloads and installs a large item: the program actualizador,
// as the launcher starts it, fetches one application from the sandbox update server on
// loopback and installs it. Target for a 200 MB item: peak resident memory of the process under
// 50 MB (the body goes to disk as it arrives, its digest and its extraction read it a block at a
// time). The 20 MB run shows the peak does not follow the item's size.
//
// Reported per run: pico_MB (the process's peak resident set, from the kernel's accounting of
// waited-for children), MB_s (the item's size over the run's wall time).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/registry.h"
#include "platform/process/process.h"
#include "sandbox/updates/updates.h"

namespace {

namespace fs = std::filesystem;
using namespace orva;

constexpr const char* kClave = "SOFTWARE\\ORVA\\APLICACIONES\\ACTUALIZADOR\\INTERFACE";
constexpr double kTopeMB = 50.0;

fs::path binarios() {
  if (const char* b = std::getenv("ORVA_BIN"); b != nullptr && *b != '\0') return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

void escribir(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

struct Escenario {
  std::size_t kTamano;
  fs::path dir;
  std::unique_ptr<sandbox::UpdateServer> servidor;
  std::vector<std::string> entorno;

  explicit Escenario(std::size_t tamano)
      : kTamano(tamano),
        dir(fs::temp_directory_path() /
            ("orva-updater-bench-" + std::to_string(::getpid()) + "-" + std::to_string(tamano))) {
    fs::remove_all(dir);
    fs::path publicado = dir / "srv" / "actRemota";
    fs::create_directories(publicado / "aplicaciones");
    fs::create_directories(dir / "Log");
    fs::create_directories(dir / "run");
    // Bytes that do not compress, stored as they are: the archive is as large as the item.
    {
      std::mt19937_64 azar(200);
      std::ofstream f(publicado / "aplicaciones" / "grande.exe", std::ios::binary);
      std::vector<std::uint64_t> bloque(8192);
      for (std::size_t hecho = 0; hecho < kTamano; hecho += bloque.size() * 8) {
        for (auto& v : bloque) v = azar();
        f.write(reinterpret_cast<const char*>(bloque.data()),
                static_cast<std::streamsize>(std::min(bloque.size() * 8, kTamano - hecho)));
      }
    }
    int err = 0;
    zip_t* z = zip_open((publicado / "aplicaciones" / "grande.zip").c_str(),
                        ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_source_t* src =
        zip_source_file(z, (publicado / "aplicaciones" / "grande.exe").c_str(), 0, -1);
    zip_int64_t i = zip_file_add(z, "grande.exe", src, ZIP_FL_OVERWRITE);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    if (zip_close(z) != 0) {
      std::fprintf(stderr, "updater_bench: error: cannot make the item's archive\n");
      std::exit(1);
    }
    escribir(publicado / "config.xml", R"(<m><aplicaciones>
      <app nombre="/aplicaciones/grande.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
    </aplicaciones></m>)");
    escribir(dir / "Actualizador.ini", std::string("[PathO],") + kClave + "\r\n");
    fs::copy_file(binarios() / "actualizador", dir / "actualizador");

    sandbox::UpdateServerConfig c;
    c.carpeta = dir / "srv";
    servidor = std::make_unique<sandbox::UpdateServer>(c);
    if (!servidor->start()) {
      std::fprintf(stderr, "updater_bench: error: %s\n", servidor->error().c_str());
      std::exit(1);
    }
    escribir(dir / "cert.pem", servidor->certPem());
    setenv("ORVA_REGISTRY", (dir / "registry.db").c_str(), 1);
    Registry reg(bufferRegistro::Actualizador);
    reg.escribirCadena(winreg::HKEY_LOCAL_MACHINE, kClave, "direccion", servidor->url());
    reg.escribirCadena(winreg::HKEY_LOCAL_MACHINE, kClave, "direccionVerificador", "/actRemota");
    entorno = {"ORVA_INSTALL_DIR=" + dir.string(),
               "ORVA_REGISTRY=" + (dir / "registry.db").string(),
               "ORVA_USER_REGISTRY=" + (dir / "user.db").string(),
               "ORVA_RUNTIME_DIR=" + (dir / "run").string(),
               "SSL_CERT_FILE=" + (dir / "cert.pem").string(),
               "no_proxy=*",
               "DISPLAY=",
               "WAYLAND_DISPLAY=",
               "QT_QPA_PLATFORM="};
  }
  ~Escenario() {
    servidor->stop();
    fs::remove_all(dir);
  }
  // Back to "never installed", so every run downloads the item again.
  void olvidar() {
    Registry reg(bufferRegistro::Actualizador);
    reg.escribirCadena(winreg::HKEY_LOCAL_MACHINE, std::string(kClave) + "\\versiones",
                       "/aplicaciones/grande.exe", "");
    std::error_code ec;
    fs::remove(dir / "grande", ec);
  }
};

void BM_Descarga(benchmark::State& state) {
  Escenario e(static_cast<std::size_t>(state.range(0)) * 1000u * 1000u);
  const std::size_t kTamano = e.kTamano;
  double picoMB = 0, mbs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.olvidar();
    state.ResumeTiming();
    process::StartOptions o;
    o.argv = {(e.dir / "actualizador").string()};
    o.environment = e.entorno;
    o.workingDirectory = e.dir;
    o.wait = true;
    auto t0 = std::chrono::steady_clock::now();
    auto r = process::start(o);
    double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.started || r.exitCode != 0 || fs::file_size(e.dir / "grande") != kTamano) {
      state.SkipWithError("the run did not install the item");
      break;
    }
    // The largest resident set of the children waited for: the updater is the only one.
    rusage uso{};
    getrusage(RUSAGE_CHILDREN, &uso);
    picoMB = static_cast<double>(uso.ru_maxrss) / 1024.0;
    mbs = static_cast<double>(kTamano) / 1e6 / segundos;
  }
  state.counters["pico_MB"] = picoMB;
  state.counters["MB_s"] = mbs;
  if (state.range(0) == 200 && picoMB >= kTopeMB) state.SkipWithError("peak memory over 50 MB");
}
BENCHMARK(BM_Descarga)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
