// sandbox-transactions: the network's transaction endpoint on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves until
// SIGTERM or SIGINT. The answer rules and switches are in transactions.h.
//
//   sandbox-transactions [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES]
//                        [--delay MS] [--record DIR] [--cert-out FILE] [--tls-name NAME]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/transactions/transactions.h"
#include "sandbox/programa.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "sandbox-transactions: error: %s\n"
               "usage: sandbox-transactions [--http PORT] [--https PORT] [--bind ADDR]"
               " [--mode SWITCHES] [--delay MS] [--record DIR] [--cert-out FILE]"
               " [--tls-name NAME]\n",
               why);
  return 2;
}

void agregar(std::string& lista, const std::string& item) {
  lista += (lista.empty() ? "" : ",") + item;
}

}  // namespace

int main(int argc, char** argv) {
  orva::sandbox::ServerConfig config;
  std::string certOut;
  bool portGiven = false;
  // Step 1: options.
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + opt).c_str());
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
      agregar(config.options.defaultSwitches, value);
    } else if (opt == "--delay") {
      agregar(config.options.defaultSwitches, "delay=" + value);
    } else if (opt == "--record") {
      config.options.recordDir = value;
    } else if (opt == "--cert-out") {
      certOut = value;
    } else if (opt == "--tls-name") {
      config.tlsName = value;
    } else {
      return usage(("unknown option " + opt).c_str());
    }
  }

  if (!config.options.recordDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(config.options.recordDir, ec);
  }

  orva::sandbox::transactions::TransactionServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-transactions", server, certOut);
}
