// Loopback servers for tests, on the sandbox's listeners: a test gives the routes, the
// server takes a free port (HTTP, HTTPS with a self-signed certificate made at start, or
// both) and serves on threads of its own until parar() or its end. Plus the port helpers
// the connection-failure tests need.
#pragma once

#include <functional>
#include <string>

#include "sandbox/listeners.h"

namespace httplib {
class Server;
}

namespace orva::pruebas {

class ServidorLocal {
 public:
  struct Opciones {
    bool http = true;
    bool https = false;
    std::string nombreTls = "localhost";  // the certificate's name
  };

  // Starts at once; listo() says whether every listener runs, error() why not.
  explicit ServidorLocal(const std::function<void(httplib::Server&)>& rutas);
  ServidorLocal(const std::function<void(httplib::Server&)>& rutas, const Opciones& opciones);
  ~ServidorLocal() { parar(); }
  ServidorLocal(const ServidorLocal&) = delete;
  ServidorLocal& operator=(const ServidorLocal&) = delete;

  bool listo() const { return listo_; }
  const std::string& error() const { return escuchas_.error(); }
  int puerto() const { return escuchas_.httpPort(); }
  int puertoHttps() const { return escuchas_.httpsPort(); }
  // "http://127.0.0.1:<port>" + ruta, and the same over HTTPS.
  std::string url(const std::string& ruta = "") const { return escuchas_.httpUrl() + ruta; }
  std::string urlHttps(const std::string& ruta = "") const { return escuchas_.httpsUrl() + ruta; }
  // The HTTPS listener's certificate, PEM, for the client to trust.
  const std::string& certificado() const { return escuchas_.certPem(); }
  // Stops the listeners and waits for their threads; a handler still running must end
  // by itself first.
  void parar() { escuchas_.stop(); }

 private:
  sandbox::Listeners escuchas_;
  bool listo_ = false;
};

// A loopback port nobody listens on right now (another test may take it afterwards).
int puertoLibre();

// A loopback port that refuses connections while this object lives: bound but never
// listening, so no server of another test running alongside can take it meanwhile.
class PuertoCerrado {
 public:
  PuertoCerrado();
  ~PuertoCerrado();
  PuertoCerrado(const PuertoCerrado&) = delete;
  PuertoCerrado& operator=(const PuertoCerrado&) = delete;
  int puerto() const { return puerto_; }

 private:
  int s_ = -1;
  int puerto_ = 0;
};

// Something accepts connections on this loopback port.
bool aceptaConexiones(int puerto);

}  // namespace orva::pruebas
