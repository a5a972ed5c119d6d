// A private world for each test: a scratch installation (machine and per-user settings
// stores, the remote-access state file) with the data directory in it, the clock fixed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/registry.h"
#include "dialbox/caller.h"
#include "platform/clock.h"
#include "platform/ras/ras.h"
#include "platform/ras/tests/ayudas.h"
#include "testing/instalacion.h"

namespace orva::dialbox::prueba {

// SetUp gives each test its own scratch installation, fixes the clock, points DIALBOX/directorio
// at the data folder and empties Caller's process-wide state. TearDown hangs up any link still up
// before it restores the clock and drops the installation.
class Entorno : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir_ keeps the installation's folder so the path helpers below can use it after SetUp.
    inst_ = std::make_unique<pruebas::Instalacion>("dialbox");
    dir_ = inst_->dir();
    std::filesystem::create_directories(dir_ / "files");
    // Every time the code under test writes comes from this fixed local time, so SLA lines read
    // 10:20:30 and log names carry this day.
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 20, 30, 4});
    reg().grabar("DIALBOX", "directorio", datos().string());
    // numerosZona and usuarioActual are static and shared by all tests; clearing them stops one
    // test's zone list or user from reaching the next.
    Caller::numerosZona().clear();
    Caller::usuarioActual().clear();
  }

  void TearDown() override {
    // This includes links dialled outside any control, so no connection outlives the installation
    // whose state it lives in.
    std::vector<ras::RASCONN> conexiones;
    ras::RasEnumConnections(&conexiones);
    for (const auto& c : conexiones) ras::RasHangUp(c.hrasconn);
    clock::setFixed(std::nullopt);
    // Dropped last, so the hang-ups above still run against its stores.
    inst_.reset();
  }

  static Registry reg() { return Registry(bufferRegistro::dialbox); }

  std::filesystem::path datos() const { return dir_ / "files"; }

  // Written in binary so "\r\n" endings and single-byte characters reach the reader unchanged.
  void phonebook(const std::string& texto) const {
    std::ofstream(datos() / "phonebook.dat", std::ios::binary) << texto;
  }

  // Lines of the SLA log of user "usuario12" (characters 8 and 9: "12") on 5/3/2026.
  std::vector<std::string> sla() const {
    // Opened in binary so each line keeps its trailing "\r"; a missing log gives an empty vector.
    std::ifstream in(datos() / "orva12260305.log", std::ios::binary);
    std::vector<std::string> lineas;
    std::string l;
    while (std::getline(in, l)) lineas.push_back(l);
    return lineas;
  }

  // Reads the per-user store under the key that Caller::claveUsuario builds from the section, the
  // same key the code under test uses.
  static std::string usuario(const char* seccion, const std::string& nombre) {
    return reg().leerCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario(seccion), nombre);
  }
  static void ponerUsuario(const char* seccion, const std::string& nombre,
                           const std::string& valor) {
    reg().escribirCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario(seccion), nombre, valor);
  }

  static void entrada(const std::string& nombre, const std::string& numero) {
    ras::RASENTRY r;
    r.szLocalPhoneNumber = numero;
    // A failed ASSERT_EQ here returns only from this helper; the calling test goes on.
    ASSERT_EQ(ras::RasSetEntryProperties("", nombre, r), ras::ERROR_SUCCESS);
  }
  // These wrappers script the outcomes per key, count the dials made for a key and list the live
  // connections of the remote-access layer under test.
  static void resultados(const std::string& clave, const std::vector<std::string>& textos) {
    ras::prueba::resultados(clave, textos);
  }
  static int usados(const std::string& clave) { return ras::prueba::usados(clave); }
  static std::vector<ras::RASCONN> conexiones() { return ras::prueba::conexiones(); }

  std::unique_ptr<pruebas::Instalacion> inst_;
  std::filesystem::path dir_;
};

}  // namespace orva::dialbox::prueba
