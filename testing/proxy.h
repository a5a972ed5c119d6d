// tinyproxy on loopback for the tests of everything that goes through a proxy: Basic
// credentials, CONNECT allowed to the ports given, run in the foreground from a generated
// configuration, its log in a file the test reads. Stopped when the object ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/procesos.h"

namespace orva::pruebas {

class Tinyproxy {
 public:
  static constexpr const char* kPrograma = "/usr/bin/tinyproxy";

  // Configuration and log go to carpeta.
  Tinyproxy(const std::filesystem::path& carpeta, const std::string& usuario,
            const std::string& clave, const std::vector<int>& puertosConnect);
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  bool listo() const { return listo_; }
  // Why it is not ready, with its log.
  std::string error() const;
  int puerto() const { return puerto_; }
  std::string direccion() const { return "127.0.0.1:" + std::to_string(puerto_); }
  // The CONNECT requests tinyproxy received, as its log shows them.
  std::vector<std::string> connects() const;

 private:
  int puerto_ = -1;
  bool listo_ = false;
  std::filesystem::path log_;
  std::unique_ptr<ProcesoEnMarcha> proceso_;
};

}  // namespace orva::pruebas
