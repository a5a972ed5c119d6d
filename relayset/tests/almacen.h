// A settings store of its own for each relayset test, in a scratch installation (testing/).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/registry.h"
#include "testing/instalacion.h"

namespace orva::relayset::prueba {

namespace fs = std::filesystem;

inline constexpr const char* kSeccion = "APLICACIONES\\CLIGENER";

class Almacen : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("relayset");
    dir_ = inst_->dir();
  }
  void TearDown() override { inst_.reset(); }
  static Registry reg() { return Registry(4096); }
  static std::string leer(const char* valor) { return reg().leer(kSeccion, valor); }
  std::unique_ptr<pruebas::Instalacion> inst_;
  fs::path dir_;
};

}  // namespace orva::relayset::prueba
