/*
 * Binds each configured httplib server to its wanted port or to any free one and runs it on its
 * own thread, setting up HTTP before HTTPS. stop() and the destructor stop both servers and join
 * their threads.
 */
#include "sandbox/listeners.h"

#include <httplib.h>

#include <chrono>

#include "sandbox/tls.h"

namespace orva::sandbox {

Listeners::~Listeners() { stop(); }

bool Listeners::listen(std::unique_ptr<httplib::Server>& server, std::thread& thread, int wanted,
                       int* bound, const char* kind) {
  *bound = wanted == 0 ? server->bind_to_any_port(host_)
                       : (server->bind_to_port(host_, wanted) ? wanted : -1);
  if (*bound < 0) {
    error_ =
        std::string("cannot bind ") + kind + " port " + std::to_string(wanted) + " on " + host_;
    return false;
  }
  httplib::Server* s = server.get();
  // The thread holds a raw pointer, and the server stays alive because stop(), called from the
  // destructor too, joins the thread before the unique_ptr members are destroyed.
  thread = std::thread([s] { s->listen_after_bind(); });
  // httplib's stop() does nothing to a server whose loop has not begun yet: a server
  // stopped right after start would go on listening, and the join would wait forever.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // After five seconds, listen returns true even if the loop has not begun.
  while (!s->is_running() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Listeners::start(const ListenConfig& config,
                      const std::function<void(httplib::Server&)>& configure) {
  host_ = config.host;
  if (config.httpPort >= 0) {
    http_ = std::make_unique<httplib::Server>();
    configure(*http_);
    if (!listen(http_, httpThread_, config.httpPort, &httpPort_, "HTTP")) return false;
  }
  // If HTTPS fails here, false is returned while the HTTP listener is already running; stop() or
  // the destructor ends it.
  if (config.httpsPort >= 0) {
    SelfSigned tls = makeSelfSigned(config.tlsName);
    if (tls.pem.empty()) {
      error_ = "cannot make a self-signed certificate for " + config.tlsName;
      return false;
    }
    certPem_ = tls.pem;
    auto server = std::make_unique<httplib::SSLServer>(tls.cert.get(), tls.key.get());
    if (!server->is_valid()) {
      error_ = "cannot set up TLS";
      return false;
    }
    https_ = std::move(server);
    configure(*https_);
    if (!listen(https_, httpsThread_, config.httpsPort, &httpsPort_, "HTTPS")) return false;
  }
  return true;
}

void Listeners::stop() {
  if (http_) http_->stop();
  if (https_) https_->stop();
  // Both servers are told to stop before either thread is joined, so they shut down together; the
  // joinable checks make a second call harmless.
  if (httpThread_.joinable()) httpThread_.join();
  if (httpsThread_.joinable()) httpsThread_.join();
}

}  // namespace orva::sandbox
