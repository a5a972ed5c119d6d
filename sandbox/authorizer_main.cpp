// sandbox-authorizer: the authorizer's SOAP web service on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves
// until SIGTERM or SIGINT. The answer rules and switches are in authorizer.h.
//
//   sandbox-authorizer [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES]
//                      [--delay MS] [--record DIR] [--cert-out FILE] [--tls-name NAME]
#include <cstdio>
#include <string>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/server.h"

int main(int argc, char** argv) {
  orva::sandbox::ServerConfig config;
  std::string certOut;
  if (std::string problema = orva::sandbox::leerOpciones(argc, argv, config, certOut);
      !problema.empty()) {
    std::fprintf(stderr, "sandbox-authorizer: error: %s\nusage: sandbox-authorizer %s\n",
                 problema.c_str(), orva::sandbox::kUsoOpciones);
    return 2;
  }

  orva::sandbox::AuthorizerServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-authorizer", server, certOut);
}
