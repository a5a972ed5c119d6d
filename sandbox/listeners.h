// The HTTP and HTTPS listeners every sandbox server runs on loopback: each on a port of
// its own (0 = any free one, -1 = none), HTTPS with a self-signed certificate made at
// start, each serving on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace orva::sandbox {

struct ListenConfig {
  std::string host = "127.0.0.1";
  int httpPort = 0;
  int httpsPort = -1;
  std::string tlsName = "localhost";
};

class Listeners {
 public:
  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;
  ~Listeners();

  // configure sets up each server (handlers, worker pool) before it binds. Returns once
  // every listener is running, so a stop() right after start() is never lost; false
  // with error() set when a port cannot be bound or TLS cannot be set up.
  bool start(const ListenConfig& config, const std::function<void(httplib::Server&)>& configure);
  void stop();

  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }
  std::string httpUrl() const { return "http://" + host_ + ":" + std::to_string(httpPort_); }
  std::string httpsUrl() const { return "https://" + host_ + ":" + std::to_string(httpsPort_); }
  const std::string& certPem() const { return certPem_; }
  const std::string& error() const { return error_; }

 private:
  bool listen(std::unique_ptr<httplib::Server>& server, std::thread& thread, int wanted, int* bound,
              const char* kind);

  std::string host_;
  std::unique_ptr<httplib::Server> http_, https_;
  std::thread httpThread_, httpsThread_;
  int httpPort_ = -1, httpsPort_ = -1;
  std::string certPem_;
  std::string error_;
};

}  // namespace orva::sandbox
