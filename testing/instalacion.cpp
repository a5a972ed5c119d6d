/*
 * Scratch folders and environment overrides for tests. Folders come from mkdtemp under the
 * temporary directory and are removed in full when their owner ends, after making every subfolder
 * writable. Each environment change is a VariableTemporal that saves the previous value and
 * restores it in its destructor. Instalacion keeps those in a vector, destroys them last-first,
 * then deletes its folder.
 */
#include "testing/instalacion.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace orva::pruebas {
namespace fs = std::filesystem;
namespace {

// mkdtemp overwrites the XXXXXX suffix in place inside the string's buffer and creates the folder
// for its owner only. Failure throws, because a test cannot run without its folder.
fs::path carpetaNueva(std::string_view nombre) {
  std::string plantilla =
      (fs::temp_directory_path() / ("orva-" + std::string(nombre) + "-XXXXXX")).string();
  if (::mkdtemp(plantilla.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + plantilla + " failed");
  }
  return plantilla;
}

// Errors are collected in ec and never thrown, since this runs in destructors. A folder that
// cannot be walked or removed is simply left behind.
void borrar(const fs::path& raiz) {
  std::error_code ec;
  // Folders left read-only (extracted archives, tests of permissions) must become writable
  // to be removed.
  for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Symlinked folders are skipped so permissions outside the tree are never altered.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(raiz, ec);
}

}  // namespace

VariableTemporal::VariableTemporal(std::string nombre, const std::optional<std::string>& valor)
    : nombre_(std::move(nombre)) {
  // An unset variable leaves antes_ empty, so the destructor unsets it again instead of setting it
  // to "".
  if (const char* v = ::getenv(nombre_.c_str()); v != nullptr) antes_ = v;
  if (valor) {
    ::setenv(nombre_.c_str(), valor->c_str(), 1);
  } else {
    ::unsetenv(nombre_.c_str());
  }
}

VariableTemporal::~VariableTemporal() {
  if (antes_) {
    ::setenv(nombre_.c_str(), antes_->c_str(), 1);
  } else {
    ::unsetenv(nombre_.c_str());
  }
}

Instalacion::Instalacion(std::string_view nombre) : dir_(carpetaNueva(nombre)) {
  fs::create_directories(runtime());
  // Each entry of entorno() is split at its first '=' into name and value, and set through
  // variable() so it is restored later.
  for (const auto& e : entorno()) {
    const auto igual = e.find('=');
    variable(e.substr(0, igual), e.substr(igual + 1));
  }
}

Instalacion::~Instalacion() {
  // Back in the opposite order, so a variable set twice ends as it was before both.
  while (!variables_.empty()) variables_.pop_back();
  // The folder is removed only after the variables pointing at it are restored.
  borrar(dir_);
}

std::vector<std::string> Instalacion::entorno() const {
  return {"ORVA_INSTALL_DIR=" + dir_.string(), "ORVA_REGISTRY=" + registro().string(),
          "ORVA_USER_REGISTRY=" + registroUsuario().string(), "ORVA_RAS=" + ras().string(),
          "ORVA_RUNTIME_DIR=" + runtime().string()};
}

void Instalacion::variable(const std::string& nombre, const std::optional<std::string>& valor) {
  variables_.push_back(std::make_unique<VariableTemporal>(nombre, valor));
}

Carpeta::Carpeta(std::string_view nombre) : raiz_(carpetaNueva(nombre)) {}

Carpeta::~Carpeta() { borrar(raiz_); }

std::string leerArchivo(const fs::path& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  // Reads every byte; a file that cannot be opened gives the empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void escribirArchivo(const fs::path& archivo, std::string_view texto) {
  // A bare file name has no parent, so no folders are created for it.
  if (archivo.has_parent_path()) fs::create_directories(archivo.parent_path());
  std::ofstream out(archivo, std::ios::binary | std::ios::trunc);
  out.write(texto.data(), static_cast<std::streamsize>(texto.size()));
}

}  // namespace orva::pruebas
