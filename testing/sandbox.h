// The sandbox's servers for end-to-end tests: run as programs, the way a demo or an operator
// runs them, and what the authorizer recorded of the messages it received.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/procesos.h"

namespace orva::pruebas {

// A sandbox server program (sandbox-authorizer, sandbox-transactions, sandbox-updates) from
// binarios(): started with its arguments (argv[0] its name), its output going to the file
// salida, and its first line, the address it serves on, waited for within the bound. Its
// end stops it.
class ServidorSandbox {
 public:
  ServidorSandbox(std::vector<std::string> argv, const std::filesystem::path& salida,
                  std::chrono::milliseconds limite = std::chrono::seconds(10));
  ~ServidorSandbox();
  ServidorSandbox(const ServidorSandbox&) = delete;
  ServidorSandbox& operator=(const ServidorSandbox&) = delete;

  // "http://127.0.0.1:<port>"; "" when it printed none in time (or did not start).
  const std::string& direccion() const { return direccion_; }
  // The port of the address; 0 without one.
  int puerto() const;

 private:
  std::unique_ptr<ProcesoEnMarcha> proceso_;
  std::string direccion_;
};

// The messages the authorizer recorded (--record folder: one NNNN.msg per request), in the
// order it received them; none when the folder is not there.
std::vector<std::string> recibidos(const std::filesystem::path& carpeta);

}  // namespace orva::pruebas
