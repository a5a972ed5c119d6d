/*
 * Works out the program's folders: the install folder comes from ORVA_INSTALL_DIR, a fixed package
 * folder once setInsideHost was called, or the running executable's folder. layoutOf gives the
 * package's fixed folders only when that folder is the package's programs folder, and otherwise
 * puts everything under it. The getters recompute on every call.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "platform/base/text.h"

// The package's folders (CMake: ORVA_DIR_PROGRAMAS, ORVA_DIR_ESTADO, ORVA_DIR_LOG,
// ORVA_DIR_EJECUCION).
#ifndef ORVA_DIR_PROGRAMAS
#define ORVA_DIR_PROGRAMAS "/opt/orva"
#endif
#ifndef ORVA_DIR_ESTADO
#define ORVA_DIR_ESTADO "/var/lib/orva"
#endif
#ifndef ORVA_DIR_LOG
#define ORVA_DIR_LOG "/var/log/orva"
#endif
#ifndef ORVA_DIR_EJECUCION
#define ORVA_DIR_EJECUCION "/run/orva"
#endif

namespace orva::paths {

namespace {
// Atomic so it can be set and read from any thread.
std::atomic<bool> dentroDeAnfitrion{false};
}  // namespace

void setInsideHost() { dentroDeAnfitrion = true; }

bool insideHost() { return dentroDeAnfitrion; }

std::filesystem::path installDir() {
  if (const char* env = std::getenv("ORVA_INSTALL_DIR"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  if (insideHost()) return ORVA_DIR_PROGRAMAS;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Falls back to the working directory; if that also fails, ec is set and an empty path comes
  // back.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

Layout packageLayout() {
  return {ORVA_DIR_PROGRAMAS, ORVA_DIR_ESTADO, ORVA_DIR_LOG, ORVA_DIR_EJECUCION};
}

Layout layoutOf(const std::filesystem::path& programs) {
  // Compared as the file system sees them: a link to the package's folder, or the folder
  // written with a trailing "/", is the package's folder.
  auto real = [](const std::filesystem::path& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    auto n = (ec ? p : c).lexically_normal();
    // Drops an empty trailing name: "/opt/orva/" compares as "/opt/orva", while a root such as "/"
    // is kept.
    return n.has_filename() || !n.has_relative_path() ? n : n.parent_path();
  };
  Layout package = packageLayout();
  if (real(programs) == real(package.programs)) {
    package.programs = programs;
    return package;
  }
  // An empty runtime folder marks a layout outside the package.
  return {programs, programs, programs / "Log", {}};
}

void shareStateWithGroup() {
  // Only in the package layout: new files then get group access and none for others.
  if (!layoutOf(installDir()).runtime.empty()) ::umask(0007);
}

std::filesystem::path stateDir() { return layoutOf(installDir()).state; }

std::filesystem::path logDir() { return layoutOf(installDir()).logs; }

std::filesystem::path fromText(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(s);
}

std::filesystem::path underInstall(std::string_view relative) {
  std::string s = fromText(relative).string();
  while (!s.empty() && s.front() == '/') s.erase(s.begin());
  return installDir() / s;
}

std::string programName(std::string_view name) {
  std::string s(name);
  if (s.size() >= 4) {
    // The case-insensitive match also strips ".EXE": "App.EXE" becomes "App".
    if (text::lowerAscii(s.substr(s.size() - 4)) == ".exe") s.resize(s.size() - 4);
  }
  return s;
}

}  // namespace orva::paths
