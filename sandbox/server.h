// The sandbox authorizer served over HTTP and HTTPS on loopback; the rules are in
// authorizer.h. Tests run it in-process; the program sandbox-authorizer wraps it.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "sandbox/authorizer.h"
#include "sandbox/listeners.h"

namespace httplib {
class Server;
}

namespace orva::sandbox {

struct ServerConfig {
  AuthorizerOptions options;
  std::string host = "127.0.0.1";
  int httpPort = 0;                   // 0: any free port; -1: no HTTP
  int httpsPort = -1;                 // 0: any free port; -1: no HTTPS
  std::string tlsName = "localhost";  // the certificate's name
};

class AuthorizerServer {
 public:
  explicit AuthorizerServer(ServerConfig config);
  ~AuthorizerServer();

  // Binds and starts serving; false with error() set when a port cannot be bound.
  bool start();
  void stop();

  int httpPort() const { return listeners_.httpPort(); }
  int httpsPort() const { return listeners_.httpsPort(); }
  std::string httpUrl() const;  // "http://127.0.0.1:PORT"
  std::string httpsUrl() const;
  const std::string& certPem() const { return listeners_.certPem(); }
  const std::string& error() const { return listeners_.error(); }

 private:
  ServerConfig config_;
  AuthorizerState state_;
  Listeners listeners_;  // last: stopped before what its handlers use goes away
};

}  // namespace orva::sandbox
