// sandbox-tables: the table server of the synchronisation on loopback, answering from a
// folder of files (rules in tables.h). Prints one line per listening address
// ("http://127.0.0.1:PORT"), then serves until SIGTERM or SIGINT.
//
//   sandbox-tables --dir DIR [--http PORT] [--https PORT] [--bind ADDR]
//                  [--usuario U] [--password P] [--cert-out FILE] [--tls-name NAME]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sandbox/programa.h"
#include "sandbox/tables/tables.h"

namespace {

int usage(const std::string& why) {
  std::fprintf(stderr,
               "sandbox-tables: error: %s\n"
               "usage: sandbox-tables --dir DIR [--http PORT] [--https PORT] [--bind ADDR]"
               " [--usuario U] [--password P] [--cert-out FILE] [--tls-name NAME]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  orva::sandbox::TablesConfig config;
  std::string certOut;
  bool portGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return usage("missing value after " + opt);
    std::string value = argv[++i];
    if (opt == "--dir") {
      config.dir = value;
    } else if (opt == "--http") {
      config.httpPort = std::atoi(value.c_str());
      portGiven = true;
    } else if (opt == "--https") {
      config.httpsPort = std::atoi(value.c_str());
      if (!portGiven) config.httpPort = -1;
    } else if (opt == "--bind") {
      config.host = value;
    } else if (opt == "--usuario") {
      config.usuario = value;
    } else if (opt == "--password") {
      config.password = value;
    } else if (opt == "--cert-out") {
      certOut = value;
    } else if (opt == "--tls-name") {
      config.tlsName = value;
    } else {
      return usage("unknown option " + opt);
    }
  }
  if (config.dir.empty()) return usage("--dir is required");
  if (std::error_code ec; !std::filesystem::is_directory(config.dir, ec)) {
    return usage(config.dir.string() + ": not a directory");
  }

  orva::sandbox::TablesServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-tables", server, certOut);
}
