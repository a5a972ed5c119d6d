#include "sandbox/updates/updates.h"

#include <httplib.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "sandbox/tls.h"

namespace fs = std::filesystem;

namespace orva::sandbox {

namespace {

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The archive of item `nombre` in folder `dir`: X.zip as it is, or the one file X.<ext>
// packed on the fly. nullopt when there is none.
std::optional<std::string> item(const fs::path& dir, const std::string& nombre) {
  std::error_code ec;
  if (nombre.empty() || nombre.find('/') != std::string::npos) return std::nullopt;
  if (fs::is_regular_file(dir / (nombre + ".zip"), ec)) return leer(dir / (nombre + ".zip"));
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (e.is_regular_file() && f.size() > nombre.size() + 1 &&
        f.compare(0, nombre.size(), nombre) == 0 && f[nombre.size()] == '.' &&
        f.find('.', nombre.size() + 1) == std::string::npos) {
      std::string zip = empaquetar(e.path(), f);
      if (!zip.empty()) return zip;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string empaquetar(const fs::path& archivo, const std::string& nombre) {
  char plantilla[] = "/tmp/orva-updates-XXXXXX";
  int fd = mkstemp(plantilla);
  if (fd < 0) return {};
  close(fd);
  std::string resultado;
  int err = 0;
  if (zip_t* z = zip_open(plantilla, ZIP_TRUNCATE, &err)) {
    zip_source_t* src = zip_source_file(z, archivo.c_str(), 0, -1);
    bool ok = src != nullptr && zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE) >= 0;
    if (!ok && src != nullptr) zip_source_free(src);
    if (zip_close(z) != 0)
      zip_discard(z);
    else if (ok)
      resultado = leer(plantilla);
  }
  fs::remove(plantilla);
  return resultado;
}

UpdateServer::UpdateServer(UpdateServerConfig config) : config_(std::move(config)) {}

UpdateServer::~UpdateServer() { stop(); }

bool UpdateServer::start() {
  SelfSigned tls = makeSelfSigned("localhost");
  if (tls.pem.empty()) {
    error_ = "cannot make a self-signed certificate";
    return false;
  }
  certPem_ = tls.pem;
  auto server = std::make_unique<httplib::SSLServer>(tls.cert.get(), tls.key.get());
  if (!server->is_valid()) {
    error_ = "cannot set up TLS";
    return false;
  }
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> l(mutex_);
      recibidos_.push_back(req.method + " " + req.target);
    }
    if (auto f = config_.fallas.find(req.path); f != config_.fallas.end()) {
      res.status = f->second;
      res.set_content("falla", "text/plain");
      return;
    }
    if (!config_.usuario.empty() && (req.get_param_value("usuario") != config_.usuario ||
                                     req.get_param_value("password") != config_.password)) {
      res.status = 401;
      return;
    }
    std::string ruta = req.path;
    if (ruta.find("..") != std::string::npos) {
      res.status = 403;
      return;
    }
    fs::path local = config_.carpeta / fs::path(ruta).relative_path();
    std::string nombre = local.filename().string();
    std::optional<std::string> cuerpo;
    if (nombre == "archivos.asp") {
      cuerpo = item(local.parent_path(), req.get_param_value("archivo"));
    } else if (local.extension() == ".zip") {
      cuerpo = item(local.parent_path(), local.stem().string());
    } else if (std::error_code ec; fs::is_regular_file(local, ec)) {
      cuerpo = leer(local);
    }
    if (!cuerpo) {
      res.status = 404;
      res.set_content("no existe " + ruta, "text/plain");
      return;
    }
    res.set_content(*cuerpo, "application/octet-stream");
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server_ = std::move(server);
  port_ = config_.port == 0
              ? server_->bind_to_any_port(config_.host)
              : (server_->bind_to_port(config_.host, config_.port) ? config_.port : -1);
  if (port_ < 0) {
    error_ = "cannot bind port " + std::to_string(config_.port) + " on " + config_.host;
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return true;
}

void UpdateServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string UpdateServer::url() const {
  return "https://" + config_.host + ":" + std::to_string(port_);
}

std::vector<std::string> UpdateServer::recibidos() const {
  std::lock_guard<std::mutex> l(mutex_);
  return recibidos_;
}

}  // namespace orva::sandbox
