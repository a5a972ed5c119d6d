// A scratch installation for the updater's tests (testing/): its own folder, settings stores
// and runtime directory, and the sandbox update server serving <dir>/srv.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "common/registry.h"
#include "platform/clock.h"
#include "sandbox/updates/updates.h"
#include "testing/instalacion.h"

namespace orva::updater::prueba {

namespace fs = std::filesystem;

// The registry key, under HKEY_LOCAL_MACHINE, that act() reads and writes; version() uses its
// "\versiones" subkey, and SetUp writes the key into Actualizador.ini after "[PathO],".
inline constexpr const char* kClave = "SOFTWARE\\ORVA\\APLICACIONES\\ACTUALIZADOR\\INTERFACE";

// Whole files, byte for byte.
inline void escribir(const fs::path& p, std::string_view s) { pruebas::escribirArchivo(p, s); }
inline std::string contenido(const fs::path& p) { return pruebas::leerArchivo(p); }

class Instalacion : public ::testing::Test {
 protected:
  // The scratch installation comes first because dir_ is taken from it. SSL_CERT_FILE names a
  // cert.pem that only servidor() writes, and no_proxy "*" keeps every host off a proxy. The fixed
  // clock makes log timestamps and the log file's name predictable.
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("act");
    dir_ = inst_->dir();
    fs::create_directories(dir_ / "Log");
    inst_->variable("SSL_CERT_FILE", (dir_ / "cert.pem").string());
    inst_->variable("no_proxy", "*");
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 0, 0, 4});
    escribir(dir_ / "Actualizador.ini", std::string("[PathO],") + kClave + "\r\n");
  }
  // The server is stopped before the installation is released, and the clock is unfixed so later
  // tests see real time again.
  void TearDown() override {
    if (servidor_) servidor_->stop();
    clock::setFixed(std::nullopt);
    inst_.reset();
  }
  // Starts the update server over <dir>/srv; the updater key points at it.
  void servidor(sandbox::UpdateServerConfig c = {}) {
    // The folder is always <dir>/srv whatever the caller passed, so a caller only chooses delivery
    // settings.
    c.carpeta = dir_ / "srv";
    fs::create_directories(c.carpeta);
    servidor_ = std::make_unique<sandbox::UpdateServer>(c);
    // ASSERT_TRUE in a void helper leaves only servidor(): on failure the key is never pointed at
    // the server, and the test goes on unless it checks.
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    // Written after start() because the certificate comes from the running server; the file is the
    // one SSL_CERT_FILE already names.
    escribir(dir_ / "cert.pem", servidor_->certPem());
    act("direccion", servidor_->url());
    // The same folder enServidor() writes under, so files placed there are what the updater asks
    // for.
    act("direccionVerificador", "/actRemota");
  }
  void act(const std::string& valor, const std::string& texto) const {
    reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, kClave, valor, texto);
  }
  std::string act(const std::string& valor) const {
    return reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, kClave, valor);
  }
  std::string version(const std::string& item) const {
    // Item versions sit one level below kClave, under "versiones".
    return reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, std::string(kClave) + "\\versiones", item);
  }
  void version(const std::string& item, const std::string& v) const {
    reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, std::string(kClave) + "\\versiones", item, v);
  }
  void red(const std::string& valor, const std::string& texto) const {
    // Unlike act(), this goes through grabar with a path of its own rather than kClave.
    reg_.grabar("APLICACIONES\\CLIGENER", valor, texto);
  }
  // The name follows the month and year fixed in SetUp.
  std::string log() const { return contenido(dir_ / "Log" / "Actualizador_Log32026.log"); }
  // A file the server offers under actRemota/.
  void enServidor(const std::string& ruta, const std::string& texto) const {
    escribir(dir_ / "srv" / "actRemota" / ruta, texto);
  }

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
  Registry reg_{bufferRegistro::Actualizador};
  std::unique_ptr<sandbox::UpdateServer> servidor_;
};

}  // namespace orva::updater::prueba
