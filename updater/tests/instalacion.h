// A scratch installation for the updater's tests: its own folder, settings store and
// runtime directory, and the sandbox update server serving <dir>/srv.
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

#include "common/registry.h"
#include "platform/clock.h"
#include "sandbox/updates/updates.h"

namespace orva::updater::prueba {

namespace fs = std::filesystem;

inline constexpr const char* kClave = "SOFTWARE\\ORVA\\APLICACIONES\\ACTUALIZADOR\\INTERFACE";

inline void escribir(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

inline std::string contenido(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class Instalacion : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds "/": one folder all the same.
    std::string nombre = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(nombre.begin(), nombre.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("orva-act-" + std::to_string(::getpid()) + "-" + nombre);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Log");
    fs::create_directories(dir_ / "run");
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    setenv("ORVA_USER_REGISTRY", (dir_ / "user.db").c_str(), 1);
    setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    setenv("SSL_CERT_FILE", (dir_ / "cert.pem").c_str(), 1);
    setenv("no_proxy", "*", 1);
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 0, 0, 4});
    escribir(dir_ / "Actualizador.ini", std::string("[PathO],") + kClave + "\r\n");
  }
  void TearDown() override {
    if (servidor_) servidor_->stop();
    clock::setFixed(std::nullopt);
    fs::remove_all(dir_);
  }
  // Starts the update server over <dir>/srv; the updater key points at it.
  void servidor(sandbox::UpdateServerConfig c = {}) {
    c.carpeta = dir_ / "srv";
    fs::create_directories(c.carpeta);
    servidor_ = std::make_unique<sandbox::UpdateServer>(c);
    ASSERT_TRUE(servidor_->start()) << servidor_->error();
    escribir(dir_ / "cert.pem", servidor_->certPem());
    act("direccion", servidor_->url());
    act("direccionVerificador", "/actRemota");
  }
  void act(const std::string& valor, const std::string& texto) const {
    reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, kClave, valor, texto);
  }
  std::string act(const std::string& valor) const {
    return reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, kClave, valor);
  }
  std::string version(const std::string& item) const {
    return reg_.leerCadena(winreg::HKEY_LOCAL_MACHINE, std::string(kClave) + "\\versiones", item);
  }
  void version(const std::string& item, const std::string& v) const {
    reg_.escribirCadena(winreg::HKEY_LOCAL_MACHINE, std::string(kClave) + "\\versiones", item, v);
  }
  void red(const std::string& valor, const std::string& texto) const {
    reg_.grabar("APLICACIONES\\CLIGENER", valor, texto);
  }
  std::string log() const { return contenido(dir_ / "Log" / "Actualizador_Log32026.log"); }
  // A file the server offers under actRemota/.
  void enServidor(const std::string& ruta, const std::string& texto) const {
    escribir(dir_ / "srv" / "actRemota" / ruta, texto);
  }

  fs::path dir_;
  Registry reg_{bufferRegistro::Actualizador};
  std::unique_ptr<sandbox::UpdateServer> servidor_;
};

}  // namespace orva::updater::prueba
