// A settings store of its own for each relayset test, in a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/registry.h"

namespace orva::relayset::prueba {

namespace fs = std::filesystem;

inline constexpr const char* kSeccion = "APLICACIONES\\CLIGENER";

class Almacen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "orva-relayset-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir_ = plantilla;
    ::setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
    ::setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static Registry reg() { return Registry(4096); }
  static std::string leer(const char* valor) { return reg().leer(kSeccion, valor); }
  fs::path dir_;
};

}  // namespace orva::relayset::prueba
