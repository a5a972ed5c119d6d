// A scratch installation for the editor's tests (testing/): its own folder and stores, two
// "drives" (folders standing in for mounted file systems), the message-box recorder and a
// printer that keeps what it was given.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"
#include "common/registry.h"
#include "editor/principal.h"
#include "testing/instalacion.h"

namespace orva::editor::prueba {

namespace fs = std::filesystem;

class ImpresoraDoble : public Impresora {
 public:
  std::vector<HojaConfiguracion> impresas;
  std::string falla;  // not empty: printing fails with this
  bool imprimir(const HojaConfiguracion& hoja, std::string& error) override {
    if (!falla.empty()) {
      error = falla;
      return false;
    }
    impresas.push_back(hoja);
    return true;
  }
};

// Whole files, byte for byte.
inline std::string contenido(const fs::path& p) { return pruebas::leerArchivo(p); }
inline void escribir(const fs::path& p, std::string_view texto) {
  pruebas::escribirArchivo(p, texto);
}

// The texts of the boxes shown, in order.
inline std::vector<std::string> textos(const Recorder& r) {
  std::vector<std::string> v;
  for (const auto& c : r.mostradas) v.push_back(c.texto);
  return v;
}

class Instalacion : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = std::make_unique<pruebas::Instalacion>("editor");
    dir_ = inst_->dir();
    fs::create_directories(unidad1());
    fs::create_directories(unidad2());
  }
  void TearDown() override {
    form_.reset();
    inst_.reset();
  }

  fs::path unidad1() const { return dir_ / "u1"; }
  fs::path unidad2() const { return dir_ / "u2"; }
  Entorno entorno() const {
    return Entorno{{{unidad1().string(), "disco1"}, {unidad2().string(), "disco2"}},
                   (dir_ / "bin").string(),
                   "1.2.3"};
  }

  // The form, made and loaded on first use.
  Principal& form() {
    if (!form_) {
      form_ = std::make_unique<Principal>(dialogos_, impresora_, entorno());
      form_->Form_Load();
    }
    return *form_;
  }
  void recargar() {
    form_.reset();
    dialogos_.mostradas.clear();
  }

  static Registry reg() { return Registry(4096); }
  static void grabar(std::string_view s, std::string_view v, std::string_view t) {
    reg().grabar(s, v, t);
  }
  static std::string leer(std::string_view s, std::string_view v) { return reg().leer(s, v); }

  std::unique_ptr<pruebas::Instalacion> inst_;
  Recorder dialogos_;
  ImpresoraDoble impresora_;
  fs::path dir_;
  std::unique_ptr<Principal> form_;
};

}  // namespace orva::editor::prueba
