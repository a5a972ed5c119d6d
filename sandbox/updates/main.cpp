// sandbox-updates: the stand-in update server for demos and manual runs.
//   sandbox-updates FOLDER [PORT] [CERT_OUT]
// Serves FOLDER over HTTPS on 127.0.0.1 (PORT, default any free one), prints the base
// address, writes the self-signed certificate to CERT_OUT when given (for SSL_CERT_FILE
// of the clients), and runs until stopped. Every request is written to standard error as it
// comes, with the range it asked for ("GET /x.zip?... Range: bytes=3145728-").
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sandbox/programa.h"
#include "sandbox/updates/updates.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr,
                 "sandbox-updates: error: usage: sandbox-updates FOLDER [PORT] [CERT_OUT]\n");
    return 2;
  }
  orva::sandbox::UpdateServerConfig config;
  config.carpeta = argv[1];
  if (argc > 2) {
    char* end = nullptr;
    long port = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || port < 0 || port > 65535) {
      std::fprintf(stderr, "sandbox-updates: error: %s: not a port\n", argv[2]);
      return 2;
    }
    config.port = static_cast<int>(port);
  }
  config.registro = [](const std::string& linea) {
    std::fprintf(stderr, "sandbox-updates: %s\n", linea.c_str());
  };
  orva::sandbox::UpdateServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-updates", server, argc > 3 ? argv[3] : "");
}
