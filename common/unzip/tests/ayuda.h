// Helpers shared by the extraction tests and benchmark: a scratch folder, running the zip and
// unzip commands, and a snapshot of a folder tree to compare two extractions.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace orva::unzip::prueba {

namespace fs = std::filesystem;

// A fresh folder below the temporary directory, removed with the object.
class Carpeta {
 public:
  explicit Carpeta(const std::string& nombre) {
    std::string plantilla = (fs::temp_directory_path() / ("orva-" + nombre + "-XXXXXX")).string();
    if (::mkdtemp(plantilla.data()) == nullptr) std::abort();
    raiz_ = plantilla;
  }
  ~Carpeta() {
    std::error_code ec;
    // Folders extracted read-only must become writable to be removed.
    for (auto it = fs::recursive_directory_iterator(raiz_, ec); it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(raiz_, ec);
  }
  Carpeta(const Carpeta&) = delete;
  Carpeta& operator=(const Carpeta&) = delete;
  const fs::path& raiz() const { return raiz_; }
  fs::path operator/(const std::string& s) const { return raiz_ / s; }

 private:
  fs::path raiz_;
};

// Runs a program with its output sent to a file; its exit code (-1 when it did not start).
inline int correr(const std::vector<std::string>& argv, const fs::path& dondeCorre,
                  const fs::path& salida = "/dev/null") {
  process::StartOptions o;
  o.argv = argv;
  o.workingDirectory = dondeCorre;
  o.wait = true;
  o.stdoutFile = salida;
  o.stderrFile = salida;
  const process::StartResult r = process::start(o);
  return r.started ? r.exitCode : -1;
}

inline std::string leer(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void escribir(const fs::path& p, const std::string& datos) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << datos;
}

// What an extraction left: per relative path, its kind, permissions, time and contents.
struct Nodo {
  char tipo;  // 'f' file, 'd' folder, 'l' symbolic link
  unsigned modo;
  long long mtime;  // files only
  std::string datos;
  bool operator==(const Nodo&) const = default;
};
using Arbol = std::map<std::string, Nodo>;

inline Arbol arbol(const fs::path& raiz) {
  Arbol a;
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::end(it); ++it) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Nodo n{};
    n.modo = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      n.tipo = 'l';
      n.datos = fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      n.tipo = 'd';
    } else {
      n.tipo = 'f';
      n.mtime = st.st_mtim.tv_sec;
      n.datos = leer(it->path());
    }
    a[fs::relative(it->path(), raiz).string()] = n;
  }
  return a;
}

}  // namespace orva::unzip::prueba
