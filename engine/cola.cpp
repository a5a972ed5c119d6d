#include "engine/cola.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace orva::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDestino = "destino=";

files::Status falla(int e, const std::string& que) {
  return files::Status::failure(e, que + ": " + std::strerror(e != 0 ? e : EIO));
}

std::string orden() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  char b[24];
  std::snprintf(b, sizeof b, "%020lld", static_cast<long long>(us));
  return b;
}

// "<orden>-<id>.<extension>" -> <orden>-<id> and id; false for other names.
bool partes(const std::string& archivo, std::string& nombre, std::string& id,
            std::string& extension) {
  auto punto = archivo.rfind('.');
  if (punto == std::string::npos || archivo.front() == '.') return false;
  nombre = archivo.substr(0, punto);
  extension = archivo.substr(punto + 1);
  auto guion = nombre.find('-');
  if (guion != 20) return false;
  id = nombre.substr(guion + 1);
  return !id.empty();
}

}  // namespace

fs::path ColaReversas::ruta(std::string_view nombre, std::string_view extension) const {
  return carpeta_ / (std::string(nombre) + "." + std::string(extension));
}

files::Status ColaReversas::guardar(std::string_view id, const fs::path& destino,
                                    std::string_view texto, bool* guardado) {
  if (guardado != nullptr) *guardado = false;
  std::error_code ec;
  if (fs::create_directories(carpeta_, ec)) ::chmod(carpeta_.c_str(), 0770);
  // This entry's reversal may be here already: whole (its where-to, or the mark of one handed
  // over), or cut short by a process that died storing it, which is finished in its place.
  std::string nombre;
  for (fs::directory_iterator it(carpeta_, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string este, otro, extension;
    if (!partes(it->path().filename().string(), este, otro, extension) || otro != id) continue;
    if (extension == "destino" || extension == "entregada") return {};
    nombre = este;
  }
  if (ec) return falla(ec.value(), "no se puede leer la carpeta " + carpeta_.string());
  if (nombre.empty()) nombre = orden() + "-" + std::string(id);
  // The text first, then where it goes: a reversal counts once both are there, and a store
  // cut short in between is done again whole by whoever completes the entry.
  std::string contenido(texto);
  contenido += "\r\n";
  if (files::Status s = files::writeFile(ruta(nombre, "reversa"), contenido); !s) return s;
  std::string destinoTexto = std::string(kDestino) + destino.string() + "\n";
  if (files::Status s = files::writeFile(ruta(nombre, "destino"), destinoTexto); !s) {
    ::unlink(ruta(nombre, "reversa").c_str());
    return s;
  }
  if (guardado != nullptr) *guardado = true;
  return {};
}

std::vector<ReversaEnCola> ColaReversas::pendientes() const {
  std::vector<ReversaEnCola> v;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta_, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string nombre, id, extension;
    if (!partes(it->path().filename().string(), nombre, id, extension) || extension != "reversa")
      continue;
    ReversaEnCola r{nombre, id, {}, false, it->path()};
    files::ReadResult d = files::readFile(ruta(nombre, "destino"), {.noFollow = true});
    if (!d.status) {
      d = files::readFile(ruta(nombre, "entregada"), {.noFollow = true});
      r.entregada = true;
    }
    // Without where it goes it is a store cut short: its entry stores it again.
    if (!d.status || d.bytes.rfind(kDestino, 0) != 0 || !d.bytes.ends_with("\n")) continue;
    r.destino = d.bytes.substr(kDestino.size(), d.bytes.size() - kDestino.size() - 1);
    v.push_back(std::move(r));
  }
  std::sort(v.begin(), v.end(),
            [](const ReversaEnCola& a, const ReversaEnCola& b) { return a.nombre < b.nombre; });
  return v;
}

files::Status ColaReversas::poner(const ReversaEnCola& r) {
  // Atomic and never over a file there: the place holds the one before until an engine takes
  // it, or this one whole.
  if (::renameat2(AT_FDCWD, r.reversa.c_str(), AT_FDCWD, r.destino.c_str(), RENAME_NOREPLACE) !=
      0) {
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // A file system without it: a second name, then the first one goes.
      if (::link(r.reversa.c_str(), r.destino.c_str()) != 0) {
        e = errno;
      } else {
        ::unlink(r.reversa.c_str());
        e = 0;
      }
    }
    if (e == EXDEV) {
      // Another file system: a copy where the place is free, then the queue's goes.
      struct stat st {};
      if (::lstat(r.destino.c_str(), &st) == 0) return falla(EEXIST, r.destino.string());
      files::ReadResult leido = files::readFile(r.reversa, {.noFollow = true});
      if (!leido.status) return leido.status;
      if (files::Status s = files::writeFile(r.destino, leido.bytes); !s) return s;
      ::unlink(r.reversa.c_str());
      e = 0;
    }
    if (e != 0)
      return falla(e, "no se puede poner " + r.reversa.string() + " en " + r.destino.string());
  }
  return entregar(r);
}

files::Status ColaReversas::entregar(const ReversaEnCola& r) {
  if (r.entregada) return {};
  if (::rename(ruta(r.nombre, "destino").c_str(), ruta(r.nombre, "entregada").c_str()) != 0) {
    return falla(errno, "no se puede marcar " + r.nombre);
  }
  return {};
}

void ColaReversas::limpiar(std::time_t antesDe) {
  std::error_code ec;
  std::vector<fs::path> viejos;
  for (fs::directory_iterator it(carpeta_, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string nombre, id, extension;
    const std::string archivo = it->path().filename().string();
    // What a process that died writing left under a private name.
    if (archivo.starts_with(".~") && archivo.ends_with(".tmp")) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) == 0 && st.st_mtime < antesDe)
        viejos.push_back(it->path());
      continue;
    }
    if (!partes(archivo, nombre, id, extension)) continue;
    // Handed-over marks, and the where-to of a reversal whose text has long gone.
    bool marca = extension == "entregada" ||
                 (extension == "destino" && !fs::exists(ruta(nombre, "reversa"), ec));
    struct stat st {};
    if (marca && ::lstat(it->path().c_str(), &st) == 0 && st.st_mtime < antesDe)
      viejos.push_back(it->path());
  }
  for (const auto& p : viejos) ::unlink(p.c_str());
}

}  // namespace orva::engine
