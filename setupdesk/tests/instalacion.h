// A scratch installation for the configuration manager's tests: its own folder, settings
// stores, remote-access state and runtime folder, the connection control registered under
// its name, message boxes recorded, and a host that records what the forms ask of it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/components.h"
#include "common/registry.h"
#include "conexiones/conectar.h"
#include "platform/ras/ras.h"
#include "setupdesk/ajustes.h"
#include "setupdesk/almacen.h"
#include "setupdesk/anfitrion.h"
#include "setupdesk/configurador.h"
#include "setupdesk/prestadores.h"

namespace orva::setupdesk::prueba {

namespace fs = std::filesystem;

inline void escribir(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

inline std::string contenido(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct AnfitrionPrueba : Anfitrion {
  int configuradores = 0;
  std::optional<Salida> salida;
  std::vector<std::chrono::seconds> esperas;
  std::vector<std::string> abiertos;  // captions of the forms opened
  std::function<void(configServiciosFarmacia&)> conServicios;
  std::function<void(Prestadores&)> conPrestadores;

  void mostrarConfigurador() override { ++configuradores; }
  void abrir(configServiciosFarmacia& f) override {
    abiertos.push_back(f.Caption);
    if (conServicios) conServicios(f);
  }
  void abrir(Prestadores& f) override {
    abiertos.push_back(f.Caption);
    if (conPrestadores) conPrestadores(f);
  }
  void terminar(Salida s) override { salida = s; }
  void esperar(std::chrono::seconds t) override { esperas.push_back(t); }
};

class Instalacion : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("orva-setupdesk-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
    setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    setenv("ORVA_USER_REGISTRY", (dir_ / "user.db").c_str(), 1);
    setenv("ORVA_RAS", (dir_ / "ras.db").c_str(), 1);
    setenv("ORVA_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ASSERT_EQ(ras::reiniciar(), ras::ERROR_SUCCESS);
    conexiones::registrarComponente();
  }
  void TearDown() override {
    std::vector<ras::RASCONN> activas;
    ras::RasEnumConnections(&activas);
    for (const auto& c : activas) ras::RasHangUp(c.hrasconn);
    components::quitar(conexiones::kProgId);
    for (const char* v : {"ORVA_INSTALL_DIR", "ORVA_REGISTRY", "ORVA_USER_REGISTRY", "ORVA_RAS",
                          "ORVA_RUNTIME_DIR"})
      unsetenv(v);
    fs::remove_all(dir_);
  }

  // A value of the network key, as every other program reads it ("" when absent).
  std::string red(const std::string& valor) const { return reg_.leer(ajustes::kRed, valor); }
  void red(const std::string& valor, const std::string& texto) const {
    reg_.grabar(ajustes::kRed, valor, texto);
  }
  bool hayValor(const std::string& seccion, const std::string& valor) const {
    return almacen_.valor(seccion, valor).has_value();
  }
  // The message boxes' texts, in order.
  std::vector<std::string> textos() const {
    std::vector<std::string> r;
    for (const auto& c : cajas_.mostradas) r.push_back(c.texto);
    return r;
  }

  fs::path dir_;
  Registry reg_{bufferRegistro::setupdesk};
  Almacen almacen_{bufferRegistro::setupdesk};
  Recorder cajas_;
  AnfitrionPrueba anfitrion_;
};

}  // namespace orva::setupdesk::prueba
