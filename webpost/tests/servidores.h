// Real servers on loopback for the webpost tests: an HTTPS endpoint with a self-signed
// certificate that answers by path and records what it received, and tinyproxy with Basic
// credentials, started from a generated configuration in the foreground.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "sandbox/tls.h"

namespace orva::webpost::prueba {

namespace fs = std::filesystem;

inline std::string leerArchivo(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A loopback port nobody listens on right now.
inline int puertoLibre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// A loopback port that refuses connections while this object lives: bound but never
// listening, so no server of another test running alongside can take it meanwhile.
class PuertoCerrado {
 public:
  PuertoCerrado() : s_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
  }
  ~PuertoCerrado() { ::close(s_); }
  PuertoCerrado(const PuertoCerrado&) = delete;
  PuertoCerrado& operator=(const PuertoCerrado&) = delete;
  int puerto() const { return puerto_; }

 private:
  int s_;
  int puerto_ = 0;
};

inline bool aceptaConexiones(int puerto) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(puerto));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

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
  explicit ServidorHttps(const std::string& nombreCertificado = "localhost") {
    sandbox::SelfSigned tls = sandbox::makeSelfSigned(nombreCertificado);
    certificado_ = tls.pem;
    servidor_ = std::make_unique<httplib::SSLServer>(tls.cert.get(), tls.key.get());
    auto manejar = [this](const httplib::Request& q, httplib::Response& r) { responder(q, r); };
    servidor_->Get(".*", manejar);
    servidor_->Post(".*", manejar);
    // Bound and listening: connections wait in the backlog until the loop accepts them.
    puerto_ = servidor_->bind_to_any_port("127.0.0.1");
    hilo_ = std::thread([this] { servidor_->listen_after_bind(); });
    // A stop() before the loop runs would be lost, and the destructor would wait forever.
    while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ServidorHttps() {
    {
      std::lock_guard l(m_);
      parar_ = true;
    }
    cv_.notify_all();
    servidor_->stop();
    hilo_.join();
  }
  int puerto() const { return puerto_; }
  const std::string& certificado() const { return certificado_; }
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

  std::unique_ptr<httplib::SSLServer> servidor_;
  std::thread hilo_;
  int puerto_ = -1;
  std::string certificado_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  std::vector<Recibido> recibidos_;
};

// tinyproxy in the foreground (-d) with Basic credentials, on a free loopback port; its log
// goes to a file the test reads.
class Tinyproxy {
 public:
  static constexpr const char* kPrograma = "/usr/bin/tinyproxy";

  Tinyproxy(const fs::path& carpeta, const std::string& usuario, const std::string& clave,
            const std::vector<int>& puertosConnect) {
    puerto_ = puertoLibre();
    log_ = carpeta / "tinyproxy.log";
    const fs::path conf = carpeta / "tinyproxy.conf";
    std::ofstream c(conf);
    c << "Port " << puerto_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
      << "LogLevel Connect\nBasicAuth " << usuario << " " << clave << "\n";
    for (int p : puertosConnect) c << "ConnectPort " << p << "\n";
    // Run as root, tinyproxy drops to the user and group named here.
    if (::geteuid() == 0) c << "User nobody\nGroup nogroup\n";
    c.close();
    process::StartOptions o;
    o.argv = {kPrograma, "-d", "-c", conf.string()};
    o.stdoutFile = log_;
    o.stderrFile = log_;
    const process::StartResult r = process::start(o);
    pid_ = r.started ? r.pid : -1;
    error_ = r.error;
    for (int i = 0; i < 250 && pid_ > 0 && !aceptaConexiones(puerto_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    listo_ = pid_ > 0 && aceptaConexiones(puerto_);
  }
  ~Tinyproxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      process::waitFor(pid_);
    }
  }
  bool listo() const { return listo_; }
  std::string error() const { return error_ + " " + leerArchivo(log_); }
  int puerto() const { return puerto_; }
  std::string direccion() const { return "127.0.0.1:" + std::to_string(puerto_); }
  // The CONNECT requests tinyproxy received, as its log shows them.
  std::vector<std::string> connects() const {
    std::vector<std::string> v;
    std::istringstream in(leerArchivo(log_));
    std::string l;
    while (std::getline(in, l)) {
      const auto p = l.find("): CONNECT ");
      if (p != std::string::npos) v.push_back(l.substr(p + 3));
    }
    return v;
  }

 private:
  int puerto_ = -1;
  pid_t pid_ = -1;
  bool listo_ = false;
  std::string error_;
  fs::path log_;
};

}  // namespace orva::webpost::prueba
