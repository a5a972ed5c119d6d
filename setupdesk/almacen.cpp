/*
 * Reads and writes the machine settings store through the winreg calls on HKEY_LOCAL_MACHINE,
 * turning every failure except "not found" into ErrorAjustes. valor opens the section's key, reads
 * into a buffer sized at construction and turns the data into text. leer puts the default in for a
 * missing or empty value. grabar creates the key and writes a REG_SZ. enUnaVez runs its function
 * inside a store transaction.
 */
#include "setupdesk/almacen.h"

#include <cstdio>
#include <vector>

#include "common/registry.h"
#include "platform/registry/winreg.h"

namespace orva::setupdesk {

using namespace winreg;

namespace {

[[noreturn]] void fallar(std::string_view que, std::string_view clave, std::string_view nombre,
                         LONG codigo) {
  throw ErrorAjustes(Almacen::archivo() + ": " + std::string(que) + " " + std::string(clave) +
                     (nombre.empty() ? "" : " \"" + std::string(nombre) + "\"") + ": error " +
                     std::to_string(codigo));
}

}  // namespace

Almacen::Almacen(std::size_t readBuffer) : buffer_(readBuffer) {}

std::string Almacen::archivo() { return storePath(HKEY_LOCAL_MACHINE); }

std::optional<std::string> Almacen::valor(std::string_view seccion, std::string_view nombre) const {
  const std::string clave = Registry::rutaSeccion(seccion);
  HKEY key = 0;
  // A missing key is treated like a missing value: nullopt, not an error.
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, clave, 0, KEY_READ, &key);
  if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (r != ERROR_SUCCESS) fallar("cannot read", clave, nombre, r);
  std::vector<unsigned char> buffer(buffer_);
  DWORD largo = static_cast<DWORD>(buffer.size());
  DWORD tipo = REG_NONE;
  r = RegQueryValueEx(key, nombre, &tipo, buffer.data(), &largo);
  // Closed before the result is checked, so the key is not left open when fallar throws.
  RegCloseKey(key);
  // A value too long for the program's buffer reads as absent in every program alike.
  if (r == ERROR_FILE_NOT_FOUND || r == ERROR_MORE_DATA) return std::nullopt;
  if (r != ERROR_SUCCESS) fallar("cannot read", clave, nombre, r);
  // A DWORD is read little-endian and shown in decimal with at least three digits: 7 reads as
  // "007", 1234 as "1234".
  if (tipo == REG_DWORD && largo >= 4) {
    std::uint32_t n = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                      (static_cast<std::uint32_t>(buffer[3]) << 24);
    char texto[16];
    std::snprintf(texto, sizeof texto, "%03u", n);
    return std::string(texto);
  }
  std::string texto(reinterpret_cast<const char*>(buffer.data()), largo);
  // Cut at the first NUL, which drops the terminator grabar stores and anything after it.
  if (auto nul = texto.find('\0'); nul != std::string::npos) texto.resize(nul);
  return texto;
}

std::string Almacen::leer(const ajustes::Ajuste& a) const {
  auto v = valor(a.seccion, a.leido);
  if (!v || v->empty()) return std::string(a.defecto);
  return *v;
}

void Almacen::grabar(std::string_view seccion, std::string_view nombre,
                     std::string_view texto) const {
  const std::string clave = Registry::rutaSeccion(seccion);
  HKEY key = 0;
  DWORD disposicion = 0;
  LONG r = RegCreateKeyEx(HKEY_LOCAL_MACHINE, clave, 0, KEY_WRITE, &key, &disposicion);
  if (r != ERROR_SUCCESS) fallar("cannot write", clave, nombre, r);
  std::string datos(texto);
  // The extra byte stores the terminating NUL.
  r = RegSetValueEx(key, nombre, REG_SZ, reinterpret_cast<const unsigned char*>(datos.c_str()),
                    static_cast<DWORD>(datos.size() + 1));
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) fallar("cannot write", clave, nombre, r);
}

void Almacen::enUnaVez(const std::function<void()>& fn) const {
  bool hecho = false;
  // hecho records whether fn ran to its end, so the message tells a refused commit from a refusal
  // before fn finished.
  bool ok = transaction(HKEY_LOCAL_MACHINE, [&] {
    fn();
    hecho = true;
    return true;
  });
  if (!ok) {
    throw ErrorAjustes(archivo() + ": the store refused the change" +
                       (hecho ? "" : " before it started"));
  }
}

}  // namespace orva::setupdesk
