// Putting downloaded items in place: applications, miscellaneous files, always-run programs.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/base/text.h"
#include "platform/paths.h"
#include "platform/process/process.h"
#include "updater/actualizador.h"

namespace orva::updater {

namespace {

using namespace std::chrono_literals;

// The n-th element child (1-based) of an item; elements only, whatever their names.
pugi::xml_node hijo(const pugi::xml_node& item, int n) {
  for (auto c : item.children())
    if (c.type() == pugi::node_element && --n == 0) return c;
  return {};
}

std::vector<pugi::xml_node> items(const pugi::xml_node& lista) {
  std::vector<pugi::xml_node> v;
  if (!lista) return v;
  for (auto c : lista.children())
    if (c.type() == pugi::node_element) v.push_back(c);
  return v;
}

// The file an item lands in, by its last "/" part; never a folder or a path of its own.
std::string nombreSeguro(const std::string& nombre) {
  std::string local = paths::programName(ultimoTramo(nombre));
  if (local.empty() || local == "." || local == ".." || local.find('\\') != std::string::npos)
    throw FallaItem("El nombre \"" + nombre + "\" no nombra un archivo.");
  return local;
}

// The executable of a process as a path; empty when it cannot be read (gone, another user's).
fs::path ejecutableDe(const fs::path& proc) {
  std::error_code ec;
  fs::path destino = fs::read_symlink(proc / "exe", ec);
  if (ec) return {};
  // A program file replaced while running reads "<path> (deleted)".
  std::string s = destino.string();
  constexpr std::string_view borrado = " (deleted)";
  if (s.ends_with(borrado)) s.resize(s.size() - borrado.size());
  return s;
}

// Gone, or a zombie waiting for its parent.
bool terminado(pid_t pid) {
  auto stat = files::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat.status) return true;
  auto p = stat.bytes.rfind(')');
  return p == std::string::npos || p + 2 >= stat.bytes.size() || stat.bytes[p + 2] == 'Z';
}

// Waits until every process of the list has ended, or the time is up; those still there.
std::vector<pid_t> esperarFin(std::vector<pid_t> pids, std::chrono::milliseconds plazo) {
  auto limite = std::chrono::steady_clock::now() + plazo;
  while (true) {
    std::erase_if(pids, terminado);
    if (pids.empty() || std::chrono::steady_clock::now() >= limite) return pids;
    std::this_thread::sleep_for(20ms);
  }
}

bool dentroDe(const fs::path& archivo, const fs::path& carpeta) {
  auto a = archivo.lexically_normal();
  auto c = carpeta.lexically_normal();
  auto [fin, _] = std::mismatch(c.begin(), c.end(), a.begin(), a.end());
  // "/opt/orva/" has an empty last part: it matches as the folder itself.
  return fin == c.end() || (std::next(fin) == c.end() && fin->empty());
}

}  // namespace

int matarProceso(std::string_view exeName, const fs::path& carpeta) {
  if (exeName.empty()) return 0;
  std::error_code ec;
  fs::path instalacion = fs::weakly_canonical(carpeta, ec);
  if (ec) return 0;
  std::string buscado = text::lowerAscii(exeName);
  std::vector<pid_t> elegidos;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string id = e.path().filename().string();
    if (id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit)) continue;
    pid_t pid = static_cast<pid_t>(std::stol(id));
    // Never itself: a new updater arrives under the updater's own name.
    if (pid == ::getpid()) continue;
    fs::path exe = ejecutableDe(e.path());
    if (exe.empty() || !dentroDe(exe, instalacion)) continue;
    std::string nombre = text::lowerAscii(exe.filename().string());
    if (nombre.size() < buscado.size() || !nombre.ends_with(buscado)) continue;
    if (::kill(pid, SIGTERM) == 0) elegidos.push_back(pid);
  }
  // Asked to end first, so a program can finish what it writes; then no longer asked.
  auto quedan = esperarFin(elegidos, 5s);
  for (pid_t pid : quedan) ::kill(pid, SIGKILL);
  esperarFin(quedan, 3s);
  return static_cast<int>(elegidos.size());
}

bool Actualizador::faltaArchivo(const std::string& archivo, const fs::path& carpeta) const {
  // Programs carry no ".exe" here: "x.exe" is present as the program x.
  std::error_code ec;
  return !fs::exists(carpeta / archivo, ec) &&
         !fs::exists(carpeta / paths::programName(archivo), ec);
}

files::Status Actualizador::copiarArchivo(const fs::path& carpetaOrigen,
                                          const std::string& nombreOrigen,
                                          const fs::path& carpetaDestino,
                                          const std::string& nombreDestino, bool programa) const {
  std::error_code ec;
  if (!fs::is_directory(carpetaDestino, ec)) {
    fs::create_directories(carpetaDestino, ec);
    if (ec)
      return files::Status::failure(
          ec.value(), "cannot create " + carpetaDestino.string() + ": " + ec.message());
  }
  // "x.exe" of a manifest is the program x: it may come either way and is installed as x.
  fs::path origen = carpetaOrigen / ultimoTramo(nombreOrigen);
  if (!fs::is_regular_file(origen, ec))
    origen = carpetaOrigen / paths::programName(ultimoTramo(nombreOrigen));
  fs::path destino = carpetaDestino / paths::programName(ultimoTramo(nombreDestino));
  std::optional<mode_t> modo;
  if (struct stat st{}; programa && ::stat(origen.c_str(), &st) == 0)
    modo = (st.st_mode & 07777) | S_IXUSR | S_IXGRP;
  // A new file beside the target, flushed and renamed over it: a program still running keeps
  // its old file, nobody ever sees half a file, and a failure leaves nothing behind.
  return files::copyOver(origen, destino, modo);
}

bool Actualizador::detenerIniciarAplicacion(bool iniciar, const std::string& nombre,
                                            long bandera) const {
  if (bandera == 0) return true;
  try {
    std::string programa = paths::programName(nombreLocal(nombre));
    if (iniciar) {
      process::StartOptions o;
      o.argv = {(carpeta_ / programa).string()};
      o.workingDirectory = carpeta_;
      if (!process::start(o).started) return false;
    } else {
      matarProceso(programa, carpeta_);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void Actualizador::quitarRestos(const pugi::xml_document& doc) const {
  // Copies a crash interrupted: the ".nuevo" of earlier versions and the safe writer's
  // hidden ".<name>.<12 letters>" beside each target of the manifest.
  auto quitar = [](const fs::path& destino) {
    std::error_code ec;
    fs::path nuevo = destino;
    nuevo += ".nuevo";
    fs::remove(nuevo, ec);
    std::string prefijo = "." + destino.filename().string() + ".";
    for (const auto& e : fs::directory_iterator(destino.parent_path(), ec)) {
      std::string n = e.path().filename().string();
      if (n.size() == prefijo.size() + 12 && n.compare(0, prefijo.size(), prefijo) == 0 &&
          n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", prefijo.size()) ==
              std::string::npos)
        fs::remove(e.path(), ec);
    }
  };
  auto enCarpeta = [&](const char* lista, const fs::path& carpeta, int hijoSub) {
    auto nodo = doc.find_node([lista](pugi::xml_node n) {
      return n.type() == pugi::node_element && std::string_view(n.name()) == lista;
    });
    for (auto item : items(nodo)) {
      try {
        fs::path destino =
            hijoSub > 0 ? bajo(carpeta, hijo(item, hijoSub).text().get(), false) : carpeta;
        quitar(destino / nombreSeguro(item.first_attribute().value()));
      } catch (const FallaItem&) {
        // Refused when its turn comes.
      }
    }
  };
  enCarpeta("aplicaciones", carpeta_, 0);
  enCarpeta("archivosVarios", carpeta_, 2);
  enCarpeta("ejecutarSiempre", carpeta_, 0);
}

void Actualizador::actualizarAplicaciones(const pugi::xml_node& aplicaciones) {
  for (auto item : items(aplicaciones)) {
    std::string nombre = item.first_attribute().value();
    // Read first: whatever becomes of the item, a flagged program is started again.
    long bandera = ajustes::valorNumero(hijo(item, 3).text().get(), 0);
    try {
      std::int16_t version = valorVersion(hijo(item, 1).text().get());
      std::string local = nombreSeguro(nombre);
      fs::path presencia = bajo(carpeta_, hijo(item, 4).text().get());
      if (necesitaActualizar(nombre, version) || faltaArchivo(nombreLocal(nombre), presencia)) {
        Esperado esperado = esperadoDe(item, version);
        if (!detenerIniciarAplicacion(false, nombre, bandera))
          throw FallaItem("No se pudo detener " + local + ".");
        if (!bajarArchivo(nombre, nombre, esperado)) throw FallaItem(archivos_->ultimoError());
        if (auto s = copiarArchivo(estado_ / kDescargas, nombre, carpeta_, nombre, true); !s)
          throw FallaItem(s.message());
        // Component registration has no counterpart here: our components are linked into
        // the programs and registered by them at start (components::registrar), so the
        // register flag of child 2 needs nothing more than the file in place.
        guardarVersion(nombre, version);
        escribirLog("Se actualizo correctamente " + nombre);
      }
    } catch (const std::exception& e) {
      fallar(nombre, e.what());
    }
    detenerIniciarAplicacion(true, nombre, bandera);
  }
}

void Actualizador::actualizarArchivosVarios(const pugi::xml_node& lista) {
  for (auto item : items(lista)) {
    std::string nombre = item.first_attribute().value();
    try {
      std::int16_t version = valorVersion(hijo(item, 1).text().get());
      nombreSeguro(nombre);
      fs::path destino = bajo(carpeta_, hijo(item, 2).text().get(), false);
      if (necesitaActualizar(nombre, version) || faltaArchivo(nombreLocal(nombre), destino)) {
        Esperado esperado = esperadoDe(item, version);
        if (!bajarArchivo(nombre, nombre, esperado)) throw FallaItem(archivos_->ultimoError());
        if (auto s = copiarArchivo(estado_ / kDescargas, nombre, destino, nombre); !s)
          throw FallaItem(s.message());
        guardarVersion(nombre, version);
        escribirLog(" Se actualizo correctamente " + nombre);
      }
    } catch (const std::exception& e) {
      fallar(nombre, e.what());
    }
  }
}

void Actualizador::procesarEjecutarSiempre(const pugi::xml_node& siempre) {
  for (auto item : items(siempre)) {
    std::string nombre = item.first_attribute().value();
    try {
      std::string local = nombreSeguro(nombre);
      // No version of its own: every run fetches it again, from the start.
      Esperado esperado = esperadoDe(item, 0);
      esperado.version.clear();
      if (!bajarArchivo(nombre, nombre, esperado)) throw FallaItem(archivos_->ultimoError());
      if (auto s = copiarArchivo(estado_ / kDescargas, nombre, carpeta_, nombre, true); !s)
        throw FallaItem(s.message());
      process::StartOptions o;
      o.argv = {(carpeta_ / local).string()};
      o.workingDirectory = carpeta_;
      if (auto r = process::start(o); !r.started) throw FallaItem(r.error);
    } catch (const std::exception& e) {
      fallar(nombre, e.what());
    }
  }
}

}  // namespace orva::updater
