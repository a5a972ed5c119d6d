// The editor's reach into the machine: the drives it offers (the mounted file systems) and
// the exchange directories it creates.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orva::editor {

// One entry of the drive list: where a file system is mounted and what it is.
struct Unidad {
  std::string ruta;      // "/", "/srv/datos"
  std::string etiqueta;  // the device or source it comes from
  // As the list shows it: the path, then the source in square brackets.
  std::string texto() const { return ruta + " [" + etiqueta + "]"; }
};

// The mounted file systems of a mount table in the format of /proc/self/mounts, in mount
// point order. Kernel and memory file systems (proc, sysfs, cgroup, ...) and the system's
// own trees (/proc, /sys, /dev, /run) are left out, and so are mount points with a blank:
// the launcher hands a terminal's paths to the engine on a command line split at blanks.
std::vector<Unidad> unidadesMontadas(const std::filesystem::path& tabla = "/proc/self/mounts");

// The part of a drive-list entry before "[", trimmed.
std::string rutaDeEntrada(std::string_view entrada);

// The entry of unidades whose mount point holds ruta (the longest one); -1 when none does.
int unidadDe(const std::vector<Unidad>& unidades, std::string_view ruta);

// base + "/" + nombre, without doubling the "/" of a root.
std::string unir(std::string_view base, std::string_view nombre);

// The part of a path before its last "/" ("" when it has none).
std::string directorioDe(std::string_view ruta);

// Creates a directory and its missing parents for exchange files, which hold health data:
// readable by the owner and the group (the practice software) only. A directory that is
// already there is fine. False with error set when it cannot be made.
bool crearDirectorio(const std::string& ruta, std::string& error);

// The subdirectories of a directory, by name, hidden ones left out.
std::vector<std::string> subdirectorios(const std::string& ruta);

}  // namespace orva::editor
