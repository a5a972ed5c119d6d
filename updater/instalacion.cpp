// Putting downloaded items in place: applications, miscellaneous files, always-run programs.
#include <signal.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "platform/process/process.h"
#include "updater/actualizador.h"

namespace orva::updater {

namespace {

// The n-th element child (1-based) of an item; elements only, whatever their names.
pugi::xml_node hijo(const pugi::xml_node& item, int n) {
  for (auto c : item.children())
    if (c.type() == pugi::node_element && --n == 0) return c;
  return {};
}

std::vector<pugi::xml_node> items(const pugi::xml_node& lista) {
  std::vector<pugi::xml_node> v;
  for (auto c : lista.children())
    if (c.type() == pugi::node_element) v.push_back(c);
  return v;
}

// "true"/"false" as the manifest writes them; a number counts as true when not zero.
bool comoBooleano(std::string_view t) {
  std::string s(t);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "true") return true;
  if (s == "false" || s.empty()) return false;
  return valorVersion(s) != 0;
}

void hacerEjecutable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
}

std::string minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The executable's file name of a process; "" when it cannot be read.
std::string ejecutableDe(const fs::path& proc) {
  std::error_code ec;
  auto destino = fs::read_symlink(proc / "exe", ec);
  if (ec) return {};
  std::string n = destino.filename().string();
  // A program file replaced while running reads "<name> (deleted)".
  constexpr std::string_view borrado = " (deleted)";
  if (n.size() > borrado.size() && n.ends_with(borrado)) n.resize(n.size() - borrado.size());
  return n;
}

// Gone, or a zombie waiting for its parent.
bool terminado(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(f, linea)) return true;
  auto p = linea.rfind(')');
  return p == std::string::npos || p + 2 >= linea.size() || linea[p + 2] == 'Z';
}

}  // namespace

int matarProceso(std::string_view exeName) {
  if (exeName.empty()) return 0;
  std::string buscado = minusculas(std::string(exeName));
  std::vector<pid_t> muertos;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string id = e.path().filename().string();
    if (id.empty() || !std::all_of(id.begin(), id.end(), ::isdigit)) continue;
    pid_t pid = static_cast<pid_t>(std::stol(id));
    // Never itself: a new updater arrives under the updater's own name.
    if (pid == ::getpid()) continue;
    std::string exe = minusculas(ejecutableDe(e.path()));
    if (exe.size() < buscado.size() || !exe.ends_with(buscado)) continue;
    if (::kill(pid, SIGKILL) == 0) muertos.push_back(pid);
  }
  // The file is replaced next: wait until the processes have really ended.
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (pid_t pid : muertos)
    while (!terminado(pid) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return static_cast<int>(muertos.size());
}

bool Actualizador::faltaArchivo(const std::string& archivo, const fs::path& carpeta) const {
  // Programs carry no ".exe" here: "x.exe" is present as the program x.
  std::error_code ec;
  return !fs::exists(carpeta / archivo, ec) &&
         !fs::exists(carpeta / paths::programName(archivo), ec);
}

bool Actualizador::copiarArchivo(const fs::path& carpetaOrigen, const std::string& nombreOrigen,
                                 const fs::path& carpetaDestino,
                                 const std::string& nombreDestino) const {
  std::error_code ec;
  if (!fs::exists(carpetaDestino, ec)) fs::create_directories(carpetaDestino, ec);
  // "x.exe" of a manifest is the program x: it may come either way and is installed as x.
  fs::path origen = carpetaOrigen / ultimoTramo(nombreOrigen);
  if (!fs::is_regular_file(origen, ec))
    origen = carpetaOrigen / paths::programName(ultimoTramo(nombreOrigen));
  fs::path destino = carpetaDestino / paths::programName(ultimoTramo(nombreDestino));
  if (!fs::is_regular_file(origen, ec)) return false;
  // Copied beside the target and renamed over it, so a program still running keeps its
  // old file and nobody ever sees half a file.
  fs::path temporal = destino;
  temporal += ".nuevo";
  if (!fs::copy_file(origen, temporal, fs::copy_options::overwrite_existing, ec)) return false;
  fs::rename(temporal, destino, ec);
  if (ec) {
    fs::remove(temporal, ec);
    return false;
  }
  return true;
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
      matarProceso(programa);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void Actualizador::actualizarAplicaciones(const pugi::xml_node& aplicaciones) {
  for (auto item : items(aplicaciones)) {
    std::string nombre = item.first_attribute().value();
    std::string local = nombreLocal(nombre);
    std::int16_t version = valorVersion(hijo(item, 1).text().get());
    long bandera = valorVersion(hijo(item, 3).text().get());
    fs::path presencia = bajo(carpeta_, hijo(item, 4).text().get());
    if (necesitaActualizar(nombre, version) || faltaArchivo(local, presencia)) {
      bool ok = detenerIniciarAplicacion(false, nombre, bandera);
      if (ok) ok = bajarArchivo(nombre, nombre);
      if (ok) ok = copiarArchivo(carpeta_ / "downloads", nombre, carpeta_, nombre);
      if (ok) {
        hacerEjecutable(carpeta_ / paths::programName(ultimoTramo(nombre)));
        // Component registration has no counterpart here: our components are linked into
        // the programs and registered by them at start (components::registrar), so the
        // register flag of child 2 needs nothing more than the file in place.
        (void)comoBooleano(hijo(item, 2).text().get());
        guardarVersion(nombre, version);
        escribirLog("Se actualizo correctamente " + nombre);
      } else {
        escribirLog(archivos()->ultimoError() + " No se pudo actualizar " + nombre);
      }
    }
    detenerIniciarAplicacion(true, nombre, bandera);
    doEvents();
  }
}

void Actualizador::actualizarArchivosVarios(const pugi::xml_node& lista) {
  for (auto item : items(lista)) {
    std::string nombre = item.first_attribute().value();
    std::string local = nombreLocal(nombre);
    std::int16_t version = valorVersion(hijo(item, 1).text().get());
    fs::path destino = bajo(carpeta_, hijo(item, 2).text().get());
    if (necesitaActualizar(nombre, version) || faltaArchivo(local, destino)) {
      bool ok = bajarArchivo(nombre, nombre);
      if (ok) ok = copiarArchivo(carpeta_ / "downloads", nombre, destino, nombre);
      if (ok) {
        guardarVersion(nombre, version);
        escribirLog(" Se actualizo correctamente " + nombre);
      } else {
        escribirLog(archivos()->ultimoError() + " No se pudo actualizar " + nombre);
      }
    }
  }
}

void Actualizador::procesarEjecutarSiempre(const pugi::xml_node& siempre) {
  for (auto item : items(siempre)) {
    std::string nombre = item.first_attribute().value();
    if (!bajarArchivo(nombre, nombre)) continue;
    if (!copiarArchivo(carpeta_ / "downloads", nombre, carpeta_, nombre)) continue;
    fs::path programa = carpeta_ / paths::programName(ultimoTramo(nombre));
    hacerEjecutable(programa);
    process::StartOptions o;
    o.argv = {programa.string()};
    o.workingDirectory = carpeta_;
    process::start(o);
  }
}

}  // namespace orva::updater
