#include "sandbox/opciones.h"

#include <cstdlib>

namespace orva::sandbox {

std::string leerOpciones(int argc, char** argv, ServerConfig& config, std::string& certOut) {
  bool portGiven = false;
  auto agregar = [&](const std::string& item) {
    std::string& lista = config.options.defaultSwitches;
    lista += (lista.empty() ? "" : ",") + item;
  };
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return "missing value after " + opt;
    std::string value = argv[++i];
    if (opt == "--http") {
      config.httpPort = std::atoi(value.c_str());
      portGiven = true;
    } else if (opt == "--https") {
      config.httpsPort = std::atoi(value.c_str());
      if (!portGiven) config.httpPort = -1;
    } else if (opt == "--bind") {
      config.host = value;
    } else if (opt == "--mode") {
      agregar(value);
    } else if (opt == "--delay") {
      agregar("delay=" + value);
    } else if (opt == "--record") {
      config.options.recordDir = value;
    } else if (opt == "--cert-out") {
      certOut = value;
    } else if (opt == "--tls-name") {
      config.tlsName = value;
    } else {
      return "unknown option " + opt;
    }
  }
  return "";
}

}  // namespace orva::sandbox
