// A hostile server for the tests of the transfers that must end within their bound whatever
// the other side does (the table synchronisation here, the connection control's sends too).
// Over HTTP and HTTPS, it answers by the first part of the path:
//   /nunca...   takes the request and never answers
//   /goteo...   announces 100 bytes and drips 2 a second
//   /corte...   announces 1000 bytes, sends 10 and closes the connection
//   /grande...  a 50 MB body of "x", made as it is sent
// Handlers still waiting end when the object ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "testing/servidor.h"

namespace orva::pruebas {

class ServidorHostil {
 public:
  static constexpr std::size_t kGrande = 50u << 20;

  ServidorHostil()
      : servidor_(
            [this](httplib::Server& s) {
              auto manejar = [this](const httplib::Request& q, httplib::Response& r) {
                responder(q, r);
              };
              s.Get(".*", manejar);
              s.Post(".*", manejar);
            },
            {.http = true, .https = true}) {}
  ~ServidorHostil() {
    {
      std::lock_guard l(m_);
      parar_ = true;
    }
    cv_.notify_all();
    servidor_.parar();
  }
  ServidorHostil(const ServidorHostil&) = delete;
  ServidorHostil& operator=(const ServidorHostil&) = delete;

  bool listo() const { return servidor_.listo(); }
  const std::string& error() const { return servidor_.error(); }
  const ServidorLocal& local() const { return servidor_; }

 private:
  // Waits up to d, or until the server stops; true when it stopped.
  bool esperar(std::chrono::milliseconds d) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, d, [this] { return parar_; });
  }

  void responder(const httplib::Request& q, httplib::Response& r) {
    const std::string_view ruta = q.path;
    if (ruta.starts_with("/nunca")) {
      while (!esperar(std::chrono::seconds(1))) {
      }
      r.status = 500;
    } else if (ruta.starts_with("/goteo")) {
      r.set_content_provider(100, "text/plain",
                             [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("ab", 2);
                               return !esperar(std::chrono::seconds(1));
                             });
    } else if (ruta.starts_with("/corte")) {
      r.set_content_provider(1000, "text/plain",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write("0123456789", 10);
                               return false;
                             });
    } else if (ruta.starts_with("/grande")) {
      r.set_content_provider(
          kGrande, "text/plain", [](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
            static const std::string trozo(64 * 1024, 'x');
            return sink.write(trozo.data(), std::min({largo, trozo.size(), kGrande - desde}));
          });
    } else {
      r.status = 404;
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  ServidorLocal servidor_;  // last: stopped before what its handlers use goes
};

}  // namespace orva::pruebas
