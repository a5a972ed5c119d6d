// Helpers shared by the extraction tests and benchmark: running the zip and unzip commands,
// and a snapshot of a folder tree to compare two extractions. Scratch folders: testing/.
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
#include "testing/instalacion.h"

namespace orva::unzip::prueba {

namespace fs = std::filesystem;

using pruebas::Carpeta;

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

inline std::string (&leer)(const fs::path&) = pruebas::leerArchivo;
inline void (&escribir)(const fs::path&, std::string_view) = pruebas::escribirArchivo;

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
