/*
 * Serves a folder over HTTPS with a self-signed certificate, packing items into zip archives on
 * the fly and shaping how bodies are delivered. start builds the TLS server, routes GET and POST
 * to responder, binds, and runs the listen loop on thread_. responder logs each request, applies
 * configured failures, credentials and path checks, and resolves the path to a Fuente. It then
 * hands the Fuente to a content provider that can honour ranges, cut once, go silent or pace.
 * mutex_ guards recibidos_, cortados_ and parar_. stop sets parar_ and wakes any waiting provider
 * before stopping the server and joining the thread.
 */
#include "sandbox/updates/updates.h"

#include <httplib.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "sandbox/tls.h"

namespace fs = std::filesystem;

namespace orva::sandbox {

namespace {

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What an answer sends: a file read as it goes, or bytes made for the answer.
struct Fuente {
  // Only one source is in use: a non-empty archivo is read from disk; otherwise bytes holds the
  // packed archive. largo is the body length in both cases.
  fs::path archivo;
  std::shared_ptr<const std::string> bytes;
  std::size_t largo = 0;
};

Fuente deArchivo(const fs::path& p) {
  std::error_code ec;
  return Fuente{p, nullptr, static_cast<std::size_t>(fs::file_size(p, ec))};
}

Fuente deBytes(std::string b) {
  // Shared, so copies of the Fuente, such as the one the provider captures, use one buffer.
  auto compartidos = std::make_shared<const std::string>(std::move(b));
  return Fuente{{}, compartidos, compartidos->size()};
}

// Item `nombre` of folder `dir`: X.zip as it is, the file named exactly X, or the one file
// X.<ext>; a file that is not X.zip is packed on the fly. nullopt when there is none.
std::optional<Fuente> item(const fs::path& dir, const std::string& nombre) {
  // A name with a slash, or "." or "..", is refused, so a name cannot point into another folder.
  std::error_code ec;
  if (nombre.empty() || nombre.find('/') != std::string::npos || nombre == "." || nombre == "..")
    return std::nullopt;
  // Lookup order: an existing X.zip is sent unchanged; then a file named exactly X; then a
  // directory entry X.<ext> with a single extension. For config, config.xml matches but
  // config.xml.sig does not.
  if (fs::is_regular_file(dir / (nombre + ".zip"), ec)) return deArchivo(dir / (nombre + ".zip"));
  auto empacado = [](const fs::path& p) -> std::optional<Fuente> {
    std::string zip = empaquetar(p, p.filename().string());
    // An empty string from empaquetar means packing failed, and the item is then treated as
    // missing.
    if (zip.empty()) return std::nullopt;
    return deBytes(std::move(zip));
  };
  if (fs::is_regular_file(dir / nombre, ec)) return empacado(dir / nombre);
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  // The first match in iteration order wins, and directory_iterator does not specify that order.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (e.is_regular_file() && f.size() > nombre.size() + 1 &&
        f.compare(0, nombre.size(), nombre) == 0 && f[nombre.size()] == '.' &&
        f.find('.', nombre.size() + 1) == std::string::npos) {
      if (auto z = empacado(e.path())) return z;
    }
  }
  return std::nullopt;
}

}  // namespace

// Packs one file under the entry name nombre. It writes the zip to a unique temporary file made by
// mkstemp, reads it back, and removes it. Any failure gives an empty string.
std::string empaquetar(const fs::path& archivo, const std::string& nombre) {
  char plantilla[] = "/tmp/orva-updates-XXXXXX";
  int fd = mkstemp(plantilla);
  if (fd < 0) return {};
  // Only the unique name is needed: zip_open with ZIP_TRUNCATE reopens the file by path.
  close(fd);
  std::string resultado;
  int err = 0;
  if (zip_t* z = zip_open(plantilla, ZIP_TRUNCATE, &err)) {
    zip_source_t* src = zip_source_file(z, archivo.c_str(), 0, -1);
    bool ok = src != nullptr && zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE) >= 0;
    // A source that zip_file_add did not take is still owned here and has to be freed.
    if (!ok && src != nullptr) zip_source_free(src);
    // libzip writes the archive only in zip_close. If that fails, zip_discard releases the handle
    // and the result stays empty.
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

// Appends under the lock, then calls the configured callback outside it, so a slow callback does
// not hold the lock.
void UpdateServer::registrar(const std::string& linea) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    recibidos_.push_back(linea);
  }
  if (config_.registro) config_.registro(linea);
}

void UpdateServer::responder(const httplib::Request& req, httplib::Response& res) {
  const std::string rango = req.get_header_value("Range");
  // For example "GET /items/corte.zip Range: bytes=60000-".
  registrar(req.method + " " + req.target + (rango.empty() ? "" : " Range: " + rango));
  // The library would cut any answer to the range asked, error pages too: ranges are put back
  // only for a body that takes them.
  auto& rangos = const_cast<httplib::Request&>(req).ranges;
  // The ranges asked for are kept aside and cleared, so failure, 401, 403 and 404 answers go out
  // whole.
  const auto pedidos = rangos;
  rangos.clear();
  // Failures are matched by path without the query and answer before credentials or files are
  // considered.
  if (auto f = config_.fallas.find(req.path); f != config_.fallas.end()) {
    res.status = f->second;
    res.set_content("falla", "text/plain");
    return;
  }
  // Credentials are checked only when usuario is configured, against the query parameters.
  if (!config_.usuario.empty() && (req.get_param_value("usuario") != config_.usuario ||
                                   req.get_param_value("password") != config_.password)) {
    res.status = 401;
    return;
  }
  std::string ruta = req.path;
  // Any ".." in the path gets 403 before the path is joined to carpeta.
  if (ruta.find("..") != std::string::npos) {
    res.status = 403;
    return;
  }
  // relative_path drops the leading '/', so the request path is joined under carpeta instead of
  // replacing it.
  fs::path local = config_.carpeta / fs::path(ruta).relative_path();
  std::string nombre = local.filename().string();
  std::optional<Fuente> fuente;
  // archivos.asp takes the item name from archivo in the same folder. A .zip path takes its stem,
  // so /aplicaciones/Launcher.zip looks for Launcher in aplicaciones. Anything else must be an
  // existing regular file.
  if (nombre == "archivos.asp") {
    fuente = item(local.parent_path(), req.get_param_value("archivo"));
  } else if (local.extension() == ".zip") {
    fuente = item(local.parent_path(), local.stem().string());
  } else if (std::error_code ec; fs::is_regular_file(local, ec)) {
    fuente = deArchivo(local);
  }
  if (!fuente) {
    res.status = 404;
    res.set_content("no existe " + ruta, "text/plain");
    return;
  }

  // An empty source gets an empty body at once, with no ranges and no provider.
  if (fuente->largo == 0) {
    res.set_content(std::string(), "application/octet-stream");
    return;
  }
  Entrega entrega;
  if (auto e = config_.entregas.find(req.path); e != config_.entregas.end()) entrega = e->second;
  bool cortar = false;
  if (entrega.cortarEn > 0) {
    std::lock_guard<std::mutex> l(mutex_);
    // cortados_ remembers paths already cut, so only the first answer for each path is cut, even
    // when requests overlap.
    cortar = !cortados_[req.path];
    cortados_[req.path] = true;
  }
  if (!entrega.sinRangos) {
    res.set_header("Accept-Ranges", "bytes");
    if (pedidos.size() == 1 && pedidos[0].first >= 0 &&
        static_cast<std::size_t>(pedidos[0].first) >= fuente->largo) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(fuente->largo));
      return;
    }
    // Ranges are restored only here, for a body that takes them.
    rangos = pedidos;
  }

  // The library asks for the body piece by piece from the first byte wanted (the range's
  // start); the pace, the cut and the silence are counted from there.
  auto inicio = std::chrono::steady_clock::now();
  // The lambda is mutable and keeps its own copy of primero, so the first offset asked for stays
  // fixed across calls.
  std::size_t primero = std::string::npos;
  std::shared_ptr<std::ifstream> archivo;
  if (!fuente->archivo.empty())
    archivo = std::make_shared<std::ifstream>(fuente->archivo, std::ios::binary);
  res.set_content_provider(
      fuente->largo, "application/octet-stream",
      [this, fuente = *fuente, archivo, entrega, cortar, inicio, primero](
          std::size_t desde, std::size_t largo, httplib::DataSink& sink) mutable {
        if (primero == std::string::npos) primero = desde;
        // With cortar, a call for bytes at or past cortarEn fails the provider and drops the
        // connection. With cortarEn 60000 and no range, 60000 bytes go out and the next call
        // returns false.
        if (cortar && desde >= entrega.cortarEn) return false;
        // At pararEn the provider waits up to 60 s, or until stop, and then fails, so the client
        // first sees silence rather than a close.
        if (entrega.pararEn > 0 && desde >= entrega.pararEn) {
          std::unique_lock<std::mutex> l(mutex_);
          parado_.wait_for(l, std::chrono::seconds(60), [this] { return parar_; });
          return false;
        }
        // Pieces are at most 16384 bytes and are shortened so that no piece crosses the cut or
        // stop byte.
        std::size_t tramo = std::min<std::size_t>(largo, 16384);
        // This line is reached only when desde is below cortarEn, so the subtraction stays
        // positive.
        if (cortar) tramo = std::min(tramo, entrega.cortarEn - desde);
        if (entrega.pararEn > 0) tramo = std::min(tramo, entrega.pararEn - desde);
        std::string bloque(tramo, '\0');
        if (archivo) {
          archivo->seekg(static_cast<std::streamoff>(desde));
          archivo->read(bloque.data(), static_cast<std::streamsize>(tramo));
          // A short read ends the answer.
          if (archivo->gcount() != static_cast<std::streamsize>(tramo)) return false;
        } else {
          bloque.assign(*fuente.bytes, desde, tramo);
        }
        // A byte at offset d past primero is due at inicio plus d divided by the rate. With a
        // range from 50000 at 100000 bytes/s, the piece at 66384 waits until 0.16384 s after the
        // start.
        if (entrega.bytesPorSegundo > 0) {
          // Sent by the time the pace allows, so the average stays at the rate asked.
          auto cuando = inicio + std::chrono::microseconds((desde - primero) * 1000000 /
                                                           entrega.bytesPorSegundo);
          std::unique_lock<std::mutex> l(mutex_);
          // wait_until returns true only when stop has set parar_, which ends the answer.
          // Otherwise it times out at the due time and the piece is sent.
          if (parado_.wait_until(l, cuando, [this] { return parar_; })) return false;
        }
        return sink.write(bloque.data(), bloque.size());
      });
}

bool UpdateServer::start() {
  // A fresh certificate is made on each start; its PEM is kept for clients to trust.
  SelfSigned tls = makeSelfSigned(config_.nombreCertificado);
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
    responder(req, res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server_ = std::move(server);
  // Port 0 asks the library for any free port and keeps its number. A fixed port that cannot be
  // bound becomes -1.
  port_ = config_.port == 0
              ? server_->bind_to_any_port(config_.host)
              : (server_->bind_to_port(config_.host, config_.port) ? config_.port : -1);
  if (port_ < 0) {
    error_ = "cannot bind port " + std::to_string(config_.port) + " on " + config_.host;
    return false;
  }
  // listen_after_bind blocks until the server stops, so it runs on thread_, which stop joins.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the loop runs would be lost, and stop() would wait forever.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void UpdateServer::stop() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Set under the lock so that a provider waiting on parado_ cannot miss it between its check
    // and its wait.
    parar_ = true;
  }
  parado_.notify_all();
  if (server_) server_->stop();
  // The destructor calls stop again; the joinable check makes the second call leave the thread
  // alone.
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
