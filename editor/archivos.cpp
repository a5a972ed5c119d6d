/*
 * Offers the editor the mounted file systems and folders that can hold exchange files.
 * unidadesMontadas reads a mount table whose lines start with source, mount point and type. It
 * undoes the table's octal escapes, drops virtual types and anything under /proc, /sys, /dev or
 * /run, and returns one entry per mount point sorted by path. unidadDe then maps a path to the
 * deepest of those mounts. The remaining functions are path and folder helpers: joining, parent
 * folder, creation with a readable error, and a sorted list of visible subfolders.
 */
#include "editor/archivos.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace orva::editor {

namespace fs = std::filesystem;

namespace {

// File systems that hold no place for exchange files.
constexpr std::array<std::string_view, 24> kSistemasVirtuales = {
    "proc",    "sysfs",      "devtmpfs",        "devpts",     "cgroup",
    "cgroup2", "securityfs", "pstore",          "debugfs",    "tracefs",
    "mqueue",  "hugetlbfs",  "configfs",        "fusectl",    "binfmt_misc",
    "autofs",  "bpf",        "efivarfs",        "rpc_pipefs", "nsfs",
    "ramfs",   "squashfs",   "fuse.gvfsd-fuse", "selinuxfs"};
constexpr std::array<std::string_view, 4> kArbolesSistema = {"/proc", "/sys", "/dev", "/run"};

// The mount table writes blanks, tabs, new lines and backslashes as octal escapes.
std::string desescapar(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      r += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Matches whole components: "/mnt/a" is under "/mnt" but "/mntx" is not. Under "/" every absolute
// path counts.
bool bajo(std::string_view ruta, std::string_view raiz) {
  if (raiz == "/") return !ruta.empty() && ruta.front() == '/';
  return ruta.substr(0, raiz.size()) == raiz &&
         (ruta.size() == raiz.size() || ruta[raiz.size()] == '/');
}

}  // namespace

std::vector<Unidad> unidadesMontadas(const fs::path& tabla) {
  // A missing or unreadable table gives an empty list.
  std::ifstream in(tabla);
  std::map<std::string, std::string> porRuta;  // a later mount on the same point hides the earlier
  std::string linea;
  while (std::getline(in, linea)) {
    std::istringstream campos(linea);
    std::string origen, punto, tipo;
    if (!(campos >> origen >> punto >> tipo)) continue;
    punto = desescapar(punto);
    if (std::find(kSistemasVirtuales.begin(), kSistemasVirtuales.end(), tipo) !=
        kSistemasVirtuales.end())
      continue;
    if (std::any_of(kArbolesSistema.begin(), kArbolesSistema.end(),
                    [&](std::string_view a) { return bajo(punto, a); }))
      continue;
    // This is checked after unescaping, so mount points that hold blanks, tabs or new lines, or
    // are not absolute, are left out.
    if (punto.find_first_of(" \t\n") != std::string::npos || punto.empty() || punto[0] != '/')
      continue;
    porRuta[punto] = desescapar(origen);
  }
  std::vector<Unidad> v;
  for (auto& [ruta, origen] : porRuta) v.push_back({ruta, origen});
  return v;
}

// Returns the text before the first "[", trimmed, so "/mnt/datos [sdb1]" gives "/mnt/datos".
std::string rutaDeEntrada(std::string_view entrada) {
  return text::trimBlanks(entrada.substr(0, entrada.find('[')));
}

// The longest mount path that holds ruta wins, so "/mnt/x" belongs to "/mnt" rather than "/".
// Returns -1 when no mount holds it.
int unidadDe(const std::vector<Unidad>& unidades, std::string_view ruta) {
  int mejor = -1;
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    if (bajo(ruta, unidades[i].ruta) &&
        (mejor < 0 ||
         unidades[i].ruta.size() > unidades[static_cast<std::size_t>(mejor)].ruta.size()))
      mejor = static_cast<int>(i);
  }
  return mejor;
}

std::string unir(std::string_view base, std::string_view nombre) {
  std::string r(base);
  if (r.empty() || r.back() != '/') r += '/';
  r += nombre;
  return r;
}

// "/a/b" gives "/a", "/a" gives "/", and a name with no slash gives an empty string.
std::string directorioDe(std::string_view ruta) {
  auto p = ruta.rfind('/');
  if (p == std::string_view::npos) return {};
  if (p == 0) return "/";
  return std::string(ruta.substr(0, p));
}

bool crearDirectorio(const std::string& ruta, std::string& error) {
  files::Status s = files::createFolders(ruta, 0770);
  if (!s) {
    error = "no se pudo crear el directorio " + ruta + ": " +
            (s.errnum() == EEXIST ? "ya existe y no es un directorio" : std::strerror(s.errnum()));
  }
  return s.ok();
}

std::vector<std::string> subdirectorios(const std::string& ruta) {
  std::vector<std::string> v;
  std::error_code ec;
  // An error while opening or advancing ends the listing with what was gathered so far. Entries
  // starting with "." are skipped, and is_directory follows symbolic links.
  for (fs::directory_iterator it(ruta, fs::directory_options::skip_permission_denied, ec), fin;
       !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    std::string nombre = it->path().filename().string();
    if (!nombre.empty() && nombre[0] != '.' && it->is_directory(e2)) v.push_back(nombre);
  }
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace orva::editor
