// The webpost tests' HTTPS endpoint: a loopback server with a self-signed certificate that
// answers by path and records what it received. The proxy is testing/'s tinyproxy.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "testing/instalacion.h"
#include "testing/proxy.h"
#include "testing/servidor.h"

namespace orva::webpost::prueba {

namespace fs = std::filesystem;
using pruebas::leerArchivo;
using pruebas::PuertoCerrado;
using pruebas::Tinyproxy;

struct Recibido {
  std::string metodo, ruta, version, agente, tipo, accept, autorizacion, cuerpo;
};

// Answers by path:
//   /ok       200 "respuesta del servidor"    /error   500 "fallo interno"
//   /auth     401 until Basic usuario:clave, then 200 "autorizado"
//   /binario  200 with every byte value       /vacio   200 with no body
//   /mudo     200 announcing 100 bytes, then silence until the client leaves or the server stops
class ServidorHttps {
 public:
  explicit ServidorHttps(const std::string& nombreCertificado = "localhost")
      : servidor_(
            [this](httplib::Server& s) {
              auto manejar = [this](const httplib::Request& q, httplib::Response& r) {
                responder(q, r);
              };
              s.Get(".*", manejar);
              s.Post(".*", manejar);
            },
            {.http = false, .https = true, .nombreTls = nombreCertificado}) {}
  ~ServidorHttps() {
    {
      std::lock_guard l(m_);
      parar_ = true;
    }
    cv_.notify_all();
    servidor_.parar();
  }
  int puerto() const { return servidor_.puertoHttps(); }
  const std::string& certificado() const { return servidor_.certificado(); }
  std::vector<Recibido> recibidos() const {
    std::lock_guard l(m_);
    return recibidos_;
  }

 private:
  void responder(const httplib::Request& q, httplib::Response& r) {
    Recibido x{q.method,
               q.target,
               q.version,
               q.get_header_value("User-Agent"),
               q.get_header_value("Content-Type"),
               q.get_header_value("Accept"),
               q.get_header_value("Authorization"),
               q.body};
    {
      std::lock_guard l(m_);
      recibidos_.push_back(x);
    }
    if (q.path == "/ok") {
      r.set_content("respuesta del servidor", "text/plain");
    } else if (q.path == "/error") {
      r.status = 500;
      r.set_content("fallo interno", "text/plain");
    } else if (q.path == "/auth") {
      if (x.autorizacion == "Basic dXN1YXJpbzpjbGF2ZQ==") {  // usuario:clave
        r.set_content("autorizado", "text/plain");
      } else {
        r.status = 401;
        r.set_header("WWW-Authenticate", "Basic realm=\"orva\"");
        r.set_content("no autorizado", "text/plain");
      }
    } else if (q.path == "/binario") {
      std::string todos;
      for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
      r.set_content(todos, "application/zip");
    } else if (q.path == "/vacio") {
      r.status = 200;
    } else if (q.path == "/mudo") {
      r.set_content_provider(100, "application/zip",
                             [this](std::size_t, std::size_t, httplib::DataSink&) {
                               std::unique_lock l(m_);
                               cv_.wait_for(l, std::chrono::seconds(10), [this] { return parar_; });
                               return false;
                             });
    } else {
      r.status = 404;
    }
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  std::vector<Recibido> recibidos_;
  // Last: it stops (and its handlers end) before the members they use go.
  pruebas::ServidorLocal servidor_;
};

}  // namespace orva::webpost::prueba
