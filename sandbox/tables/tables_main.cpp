// sandbox-tables: the table server of the synchronisation on loopback, answering from a
// folder of files (rules in tables.h). Prints one line per listening address
// ("http://127.0.0.1:PORT"), then serves until SIGTERM or SIGINT.
//
//   sandbox-tables --dir DIR [--http PORT] [--https PORT] [--bind ADDR]
//                  [--usuario U] [--password P] [--cert-out FILE] [--tls-name NAME]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

  // Signals are taken by sigwait below, so every thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  orva::sandbox::TablesServer server(config);
  if (!server.start()) {
    std::fprintf(stderr, "sandbox-tables: error: %s\n", server.error().c_str());
    return 1;
  }
  if (!certOut.empty()) {
    std::ofstream out(certOut, std::ios::binary);
    out << server.certPem();
    if (!out) {
      std::fprintf(stderr, "sandbox-tables: error: %s: cannot write\n", certOut.c_str());
      return 1;
    }
  }
  if (server.httpPort() >= 0) std::printf("%s\n", server.httpUrl().c_str());
  if (server.httpsPort() >= 0) std::printf("%s\n", server.httpsUrl().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  server.stop();
  return 0;
}
