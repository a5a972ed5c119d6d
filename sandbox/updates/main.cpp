// sandbox-updates: the stand-in update server for demos and manual runs.
//   sandbox-updates FOLDER [PORT] [CERT_OUT]
// Serves FOLDER over HTTPS on 127.0.0.1 (PORT, default any free one), prints the base
// address, writes the self-signed certificate to CERT_OUT when given (for SSL_CERT_FILE
// of the clients), and runs until stopped.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "sandbox/updates/updates.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "sandbox-updates: error: usage: sandbox-updates FOLDER [PORT] [CERT_OUT]\n");
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait below takes them.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGINT);
  sigaddset(&senales, SIGTERM);
  sigprocmask(SIG_BLOCK, &senales, nullptr);
  orva::sandbox::UpdateServerConfig config;
  config.carpeta = argv[1];
  if (argc > 2) config.port = std::stoi(argv[2]);
  orva::sandbox::UpdateServer server(config);
  if (!server.start()) {
    std::fprintf(stderr, "sandbox-updates: error: %s\n", server.error().c_str());
    return 1;
  }
  if (argc > 3) std::ofstream(argv[3]) << server.certPem();
  std::printf("%s\n", server.url().c_str());
  std::fflush(stdout);
  int senal = 0;
  sigwait(&senales, &senal);
  server.stop();
  return 0;
}
