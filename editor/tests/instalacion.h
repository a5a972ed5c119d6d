// A scratch installation for the editor's tests: its own folder and settings store, two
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
#include <vector>

#include "common/dialogs.h"
#include "common/registry.h"
#include "editor/principal.h"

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

// The texts of the boxes shown, in order.
inline std::vector<std::string> textos(const Recorder& r) {
  std::vector<std::string> v;
  for (const auto& c : r.mostradas) v.push_back(c.texto);
  return v;
}

class Instalacion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "orva-editor-XXXXXX").string();
    ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
    dir_ = plantilla;
    ::setenv("ORVA_INSTALL_DIR", dir_.c_str(), 1);
    ::setenv("ORVA_REGISTRY", (dir_ / "registry.db").c_str(), 1);
    ::setenv("ORVA_USER_REGISTRY", (dir_ / "user.db").c_str(), 1);
    fs::create_directories(unidad1());
    fs::create_directories(unidad2());
  }
  void TearDown() override {
    form_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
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

  Recorder dialogos_;
  ImpresoraDoble impresora_;
  fs::path dir_;
  std::unique_ptr<Principal> form_;
};

}  // namespace orva::editor::prueba
