// sandbox-transactions: the network's transaction endpoint on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves until
// SIGTERM or SIGINT. The answer rules and switches are in transactions.h.
//
//   sandbox-transactions [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES]
//                        [--delay MS] [--record DIR] [--cert-out FILE] [--tls-name NAME]
#include <cstdio>
#include <filesystem>
#include <string>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/transactions/transactions.h"

int main(int argc, char** argv) {
  orva::sandbox::ServerConfig config;
  std::string certOut;
  if (std::string problema = orva::sandbox::leerOpciones(argc, argv, config, certOut);
      !problema.empty()) {
    std::fprintf(stderr, "sandbox-transactions: error: %s\nusage: sandbox-transactions %s\n",
                 problema.c_str(), orva::sandbox::kUsoOpciones);
    return 2;
  }

  if (!config.options.recordDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(config.options.recordDir, ec);
  }

  orva::sandbox::transactions::TransactionServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-transactions", server, certOut);
}
