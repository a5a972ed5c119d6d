#include "common/registry.h"

#include <cstdio>
#include <vector>

namespace orva {

using namespace winreg;

std::string Registry::rutaSeccion(std::string_view section) {
  return "SOFTWARE\\ORVA\\" + upperName(section);
}

std::string Registry::leerCadena(HKEY root, std::string_view keyPath,
                                 std::string_view valueName) const {
  if (!isPredefinedRoot(root)) return {};
  HKEY key = 0;
  if (RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::vector<unsigned char> buffer(buffer_);
  DWORD length = static_cast<DWORD>(buffer.size());
  DWORD type = REG_NONE;
  LONG r = RegQueryValueEx(key, valueName, &type, buffer.data(), &length);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return {};

  if (type == REG_DWORD && length >= 4) {
    // Read as an unsigned 32-bit number, at least three digits ("007"). The whole range
    // stays exact: rounding through single precision would change values above 2^24.
    std::uint32_t n = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                      (static_cast<std::uint32_t>(buffer[3]) << 24);
    char text[16];
    std::snprintf(text, sizeof text, "%03u", n);
    return text;
  }
  if (length == 0) return {};
  // The stored length counts the terminating NUL; text ends at the first NUL, so a value
  // stored without its NUL keeps its last character.
  std::string text(reinterpret_cast<const char*>(buffer.data()), length);
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

void Registry::escribirCadena(HKEY root, std::string_view keyPath, std::string_view valueName,
                              std::string_view text) const {
  HKEY key = 0;
  DWORD disposition = 0;
  if (RegCreateKeyEx(root, keyPath, 0, KEY_WRITE, &key, &disposition) != ERROR_SUCCESS) return;
  std::string data(text);
  RegSetValueEx(key, valueName, REG_SZ, reinterpret_cast<const unsigned char*>(data.c_str()),
                static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
}

std::string Registry::leer(std::string_view section, std::string_view valueName,
                           std::string_view defecto) const {
  std::string value = leerCadena(HKEY_LOCAL_MACHINE, rutaSeccion(section), valueName);
  if (value.empty()) return std::string(defecto);
  return value;
}

void Registry::grabar(std::string_view section, std::string_view valueName,
                      std::string_view text) const {
  escribirCadena(HKEY_LOCAL_MACHINE, rutaSeccion(section), valueName, text);
}

void Registry::borrarSeccion(std::string_view section) const {
  RegDeleteKey(HKEY_LOCAL_MACHINE, rutaSeccion(section));
}

}  // namespace orva
