// The program actualizador as the launcher starts it, for the end-to-end tests: a real
// process in a scratch installation, the sandbox update server on loopback, a real settings
// store, real programs stopped and started, and orva-firmar signing the server's folder.
#pragma once

#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/process/process.h"
#include "testing/procesos.h"
#include "updater/actualizador.h"
#include "updater/tests/instalacion.h"

namespace orva::updater::prueba {

using pruebas::binarios;

// Waits up to two seconds for a file to have content (programs started and not waited for).
inline std::string esperarArchivo(const fs::path& p) {
  pruebas::esperarArchivo(p, std::chrono::seconds(2),
                          [](const std::string& texto) { return !texto.empty(); });
  return contenido(p);
}

// The exit codes, as the tests compare them.
inline constexpr int kCompleta = static_cast<int>(Salida::Completa);
inline constexpr int kConFallas = static_cast<int>(Salida::ConFallas);
inline constexpr int kNoSePudo = static_cast<int>(Salida::NoSePudoCorrer);

class Extremo : public Instalacion {
 protected:
  void SetUp() override {
    Instalacion::SetUp();
    entorno_ = inst_->entorno();
    entorno_.insert(entorno_.end(), {"ORVA_FAKE_TIME=2026-03-05 10:00:00",
                                     "SSL_CERT_FILE=" + (dir_ / "cert.pem").string(), "no_proxy=*",
                                     "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    fs::copy_file(binarios() / "actualizador", dir_ / "actualizador");
  }
  void TearDown() override {
    for (pid_t p : vivos_) {
      ::kill(p, SIGKILL);
      process::waitFor(p);
    }
    Instalacion::TearDown();
  }
  process::StartResult actualizador(std::vector<std::string> args = {}) {
    process::StartOptions o;
    o.argv = {(dir_ / "actualizador").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.environment = entorno_;
    o.workingDirectory = dir_;
    o.wait = true;
    o.stdoutFile = dir_ / "actualizador.out";
    o.stderrFile = dir_ / "actualizador.err";
    return process::start(o);
  }
  // One run that must end with the exit code given.
  void correr(int salida, std::vector<std::string> args = {}) {
    auto r = actualizador(std::move(args));
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, salida) << contenido(dir_ / "actualizador.err") << log();
  }
  // A running program of the installation: a copy of sleep under the given name.
  pid_t programaCorriendo(const std::string& nombre, const fs::path& carpeta = {}) {
    fs::path destino = (carpeta.empty() ? dir_ : carpeta) / nombre;
    fs::copy_file("/bin/sleep", destino, fs::copy_options::overwrite_existing);
    process::StartOptions o;
    o.argv = {destino.string(), "30"};
    auto r = process::start(o);
    EXPECT_TRUE(r.started) << r.error;
    vivos_.push_back(r.pid);
    return r.pid;
  }
  // orva-firmar, waited for; its standard output.
  std::string firmar(std::vector<std::string> args, int salida = 0) {
    process::StartOptions o;
    o.argv = {(binarios() / "orva-firmar").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.wait = true;
    o.stdoutFile = dir_ / "firmar.out";
    o.stderrFile = dir_ / "firmar.err";
    auto r = process::start(o);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, salida) << contenido(dir_ / "firmar.err");
    return contenido(dir_ / "firmar.out");
  }
  // A key pair for the network; the updater key gets the public half.
  void claves() {
    std::string publica = firmar({"clave", (dir_ / "privada.pem").string()});
    while (!publica.empty() && publica.back() == '\n') publica.pop_back();
    act("clavePublica", publica);
  }
  fs::path publicado() const { return dir_ / "srv" / "actRemota"; }

  std::vector<std::string> entorno_;
  std::vector<pid_t> vivos_;
};

}  // namespace orva::updater::prueba
