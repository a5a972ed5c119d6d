// sandbox-authorizer: the authorizer's SOAP web service on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves
// until SIGTERM or SIGINT. The answer rules and switches are in authorizer.h.
//
//   sandbox-authorizer [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES]
//                      [--delay MS] [--record DIR] [--cert-out FILE] [--tls-name NAME]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sandbox/server.h"
#include "sandbox/programa.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "sandbox-authorizer: error: %s\n"
               "usage: sandbox-authorizer [--http PORT] [--https PORT] [--bind ADDR]"
               " [--mode SWITCHES] [--delay MS] [--record DIR] [--cert-out FILE]"
               " [--tls-name NAME]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  orva::sandbox::ServerConfig config;
  std::string certOut, delay;
  bool portGiven = false;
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
      config.options.defaultSwitches += (config.options.defaultSwitches.empty() ? "" : ",") + value;
    } else if (opt == "--delay") {
      delay = "delay=" + value;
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
  if (!delay.empty()) {
    config.options.defaultSwitches += (config.options.defaultSwitches.empty() ? "" : ",") + delay;
  }

  orva::sandbox::AuthorizerServer server(config);
  return orva::sandbox::servirHastaSenal("sandbox-authorizer", server, certOut);
}
