#include "editor/archivos.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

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

bool bajo(std::string_view ruta, std::string_view raiz) {
  if (raiz == "/") return !ruta.empty() && ruta.front() == '/';
  return ruta.substr(0, raiz.size()) == raiz &&
         (ruta.size() == raiz.size() || ruta[raiz.size()] == '/');
}

}  // namespace

std::vector<Unidad> unidadesMontadas(const fs::path& tabla) {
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
    if (punto.find_first_of(" \t\n") != std::string::npos || punto.empty() || punto[0] != '/')
      continue;
    porRuta[punto] = desescapar(origen);
  }
  std::vector<Unidad> v;
  for (auto& [ruta, origen] : porRuta) v.push_back({ruta, origen});
  return v;
}

std::string rutaDeEntrada(std::string_view entrada) {
  return recortar(entrada.substr(0, entrada.find('[')));
}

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

std::string directorioDe(std::string_view ruta) {
  auto p = ruta.rfind('/');
  if (p == std::string_view::npos) return {};
  if (p == 0) return "/";
  return std::string(ruta.substr(0, p));
}

bool crearDirectorio(const std::string& ruta, std::string& error) {
  // Made one level at a time, so that every level made here gets the exchange permissions
  // and none that was already there is changed.
  fs::path destino(ruta);
  std::vector<fs::path> faltan;
  std::error_code ec;
  for (fs::path p = destino; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    faltan.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    if (::mkdir(it->c_str(), 0770) != 0 && errno != EEXIST) {
      error = "no se pudo crear el directorio " + it->string() + ": " + std::strerror(errno);
      return false;
    }
    ::chmod(it->c_str(), 0770);
  }
  if (!fs::is_directory(destino, ec)) {
    error = "no se pudo crear el directorio " + ruta + ": ya existe y no es un directorio";
    return false;
  }
  return true;
}

std::vector<std::string> subdirectorios(const std::string& ruta) {
  std::vector<std::string> v;
  std::error_code ec;
  for (fs::directory_iterator it(ruta, fs::directory_options::skip_permission_denied, ec), fin;
       !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    std::string nombre = it->path().filename().string();
    if (!nombre.empty() && nombre[0] != '.' && it->is_directory(e2)) v.push_back(nombre);
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::string recortar(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

bool soloDigitos(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace orva::editor
