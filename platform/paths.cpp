#include "platform/paths.h"

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "platform/base/text.h"

namespace orva::paths {

namespace {
std::atomic<bool> dentroDeAnfitrion{false};
}  // namespace

void setInsideHost() { dentroDeAnfitrion = true; }

bool insideHost() { return dentroDeAnfitrion; }

std::filesystem::path installDir() {
  if (const char* env = std::getenv("ORVA_INSTALL_DIR"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  if (insideHost()) return kInstalledDir;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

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
    if (text::lowerAscii(s.substr(s.size() - 4)) == ".exe") s.resize(s.size() - 4);
  }
  return s;
}

}  // namespace orva::paths
