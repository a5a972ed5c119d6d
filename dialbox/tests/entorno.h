// A private world for each test: machine and per-user settings stores, the remote-access
// state file and the data directory in a temporary folder, the clock fixed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/registry.h"
#include "dialbox/caller.h"
#include "platform/clock.h"
#include "platform/ras/ras.h"
#include "platform/ras/tests/ayudas.h"

namespace orva::dialbox::prueba {

// This variant builds its world by hand: a folder under the temporary directory, plus three
// environment variables that point the machine store, the user store and the remote-access state
// at files inside it.
class Entorno : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent processes and different tests apart. A name
    // repeated within one process reuses its folder, so remove_all first clears what an earlier
    // run left.
    dir_ = std::filesystem::temp_directory_path() /
           ("dialbox_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    // The variables are set once the folder exists and before anything opens a store; the third
    // argument 1 overwrites any value already set.
    std::filesystem::create_directories(dir_ / "files");
    ::setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    ::setenv("ORVA_USER_REGISTRY", (dir_ / "user-registry.db").c_str(), 1);
    ::setenv("ORVA_RAS", (dir_ / "ras.db").c_str(), 1);
    // Fixed so SLA timestamps and log names are predictable.
    clock::setFixed(clock::LocalTime{2026, 3, 5, 10, 20, 30, 4});
    // This writes into the store just redirected into the folder.
    reg().grabar("DIALBOX", "directorio", datos().string());
    Caller::numerosZona().clear();
    // Caller keeps these statics across tests, so they are emptied here.
    Caller::usuarioActual().clear();
  }

  // The order matters: hang up, restore the clock, unset the variables, then delete the folder the
  // stores lived in.
  void TearDown() override {
    std::vector<ras::RASCONN> conexiones;
    ras::RasEnumConnections(&conexiones);
    // Hangs up every listed link, including ones dialled outside any control.
    for (const auto& c : conexiones) ras::RasHangUp(c.hrasconn);
    clock::setFixed(std::nullopt);
    ::unsetenv("ORVA_REGISTRY");
    ::unsetenv("ORVA_USER_REGISTRY");
    ::unsetenv("ORVA_RAS");
    // Done last, after the hang-ups that still used the state file inside it.
    std::filesystem::remove_all(dir_);
  }

  static Registry reg() { return Registry(bufferRegistro::dialbox); }

  std::filesystem::path datos() const { return dir_ / "files"; }

  void phonebook(const std::string& texto) const {
    // Binary, so "\r\n" and single-byte characters are written as given.
    std::ofstream(datos() / "phonebook.dat", std::ios::binary) << texto;
  }

  // Lines of the SLA log of user "usuario12" (characters 8 and 9: "12") on 5/3/2026.
  std::vector<std::string> sla() const {
    // Binary keeps the trailing "\r"; with no log the result is empty.
    std::ifstream in(datos() / "orva12260305.log", std::ios::binary);
    std::vector<std::string> lineas;
    std::string l;
    while (std::getline(in, l)) lineas.push_back(l);
    return lineas;
  }

  static std::string usuario(const char* seccion, const std::string& nombre) {
    // Uses the same key construction as the code under test, so values match what it reads.
    return reg().leerCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario(seccion), nombre);
  }
  static void ponerUsuario(const char* seccion, const std::string& nombre,
                           const std::string& valor) {
    reg().escribirCadena(winreg::HKEY_CURRENT_USER, Caller::claveUsuario(seccion), nombre, valor);
  }

  static void entrada(const std::string& nombre, const std::string& numero) {
    ras::RASENTRY r;
    r.szLocalPhoneNumber = numero;
    // A fatal assertion here returns only from this helper.
    ASSERT_EQ(ras::RasSetEntryProperties("", nombre, r), ras::ERROR_SUCCESS);
  }
  static void resultados(const std::string& clave, const std::vector<std::string>& textos) {
    ras::prueba::resultados(clave, textos);
  }
  static int usados(const std::string& clave) { return ras::prueba::usados(clave); }
  static std::vector<ras::RASCONN> conexiones() { return ras::prueba::conexiones(); }

  // The folder is the only state kept; cleanup relies on remove_all and unsetenv.
  std::filesystem::path dir_;
};

}  // namespace orva::dialbox::prueba
