// The common run of every sandbox program, once its options are read: stop signals
// blocked before the server's threads start (so only sigwait takes them), the server
// started, its certificate written when asked, its addresses printed one a line for the
// caller to read, then serving until SIGTERM or SIGINT.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace orva::sandbox {

template <class Server>
int servirHastaSenal(const char* programa, Server& server, const std::string& certOut) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  if (!server.start()) {
    std::fprintf(stderr, "%s: error: %s\n", programa, server.error().c_str());
    return 1;
  }
  if (!certOut.empty()) {
    std::ofstream out(certOut, std::ios::binary);
    out << server.certPem();
    if (!out) {
      std::fprintf(stderr, "%s: error: %s: cannot write\n", programa, certOut.c_str());
      server.stop();
      return 1;
    }
  }
  if constexpr (requires { server.httpPort(); }) {
    if (server.httpPort() >= 0) std::printf("%s\n", server.httpUrl().c_str());
    if (server.httpsPort() >= 0) std::printf("%s\n", server.httpsUrl().c_str());
  } else {
    std::printf("%s\n", server.url().c_str());
  }
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stopSignals, &sig);
  server.stop();
  return 0;
}

}  // namespace orva::sandbox
