// A scratch installation for the configuration manager's tests (testing/): its own folder,
// settings stores, remote-access state and runtime folder, the connection control registered under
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
#include "testing/instalacion.h"

namespace orva::setupdesk::prueba {

namespace fs = std::filesystem;

// Whole files, byte for byte.
inline void escribir(const fs::path& p, std::string_view s) { pruebas::escribirArchivo(p, s); }
inline std::string contenido(const fs::path& p) { return pruebas::leerArchivo(p); }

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
    inst_ = std::make_unique<pruebas::Instalacion>("setupdesk");
    dir_ = inst_->dir();
    ASSERT_EQ(ras::reiniciar(), ras::ERROR_SUCCESS);
    conexiones::registrarComponente();
  }
  void TearDown() override {
    std::vector<ras::RASCONN> activas;
    ras::RasEnumConnections(&activas);
    for (const auto& c : activas) ras::RasHangUp(c.hrasconn);
    components::quitar(conexiones::kProgId);
    inst_.reset();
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

  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
  Registry reg_{bufferRegistro::setupdesk};
  Almacen almacen_{bufferRegistro::setupdesk};
  Recorder cajas_;
  AnfitrionPrueba anfitrion_;
};

}  // namespace orva::setupdesk::prueba
