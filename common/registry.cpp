#include "common/registry.h"

#include <cstdio>
#include <vector>

namespace orva {

using namespace winreg;

std::string Registry::rutaSeccion(std::string_view section) {
  return "SOFTWARE\\ORVA\\" + upperName(section);
}

namespace {

// The store's failure as people read it, naming the file.
std::string motivoFalla(LONG code, HKEY root) {
  const std::string almacen = "el almacén de configuración " + storePath(root);
  std::string texto;
  switch (code) {
    case ERROR_BADDB:
      texto = "El almacén de configuración " + storePath(root) +
              " está dañado o no es un almacén de configuración";
      break;
    case ERROR_CANTOPEN: texto = "No se puede abrir " + almacen; break;
    case ERROR_CANTREAD: texto = "No se puede leer " + almacen; break;
    case ERROR_INVALID_PARAMETER: texto = "Clave o nombre no válido en " + almacen; break;
    default: texto = "Falla de " + almacen; break;
  }
  return texto + " (" + std::to_string(code) + ")";
}

bool esAusente(LONG code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_KEY_DELETED; }

}  // namespace

Lectura Registry::leerCadenaVerificado(HKEY root, std::string_view keyPath,
                                       std::string_view valueName) const {
  Lectura l;
  if (!isPredefinedRoot(root)) {
    l.estado = Lectura::Estado::FallaAlmacen;
    l.motivo = "Raíz " + std::to_string(root) + " fuera de las predefinidas del almacén";
    return l;
  }
  HKEY key = 0;
  LONG r = RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) {
    if (!esAusente(r)) {
      l.estado = Lectura::Estado::FallaAlmacen;
      l.motivo = motivoFalla(r, root);
    }
    return l;
  }
  std::vector<unsigned char> buffer(buffer_);
  DWORD length = static_cast<DWORD>(buffer.size());
  DWORD type = REG_NONE;
  r = RegQueryValueEx(key, valueName, &type, buffer.data(), &length);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    // A value longer than the program's buffer reads as empty, as it always has.
    if (!esAusente(r) && r != ERROR_MORE_DATA) {
      l.estado = Lectura::Estado::FallaAlmacen;
      l.motivo = motivoFalla(r, root);
    }
    return l;
  }

  if (type == REG_DWORD && length >= 4) {
    // Read as an unsigned 32-bit number, at least three digits ("007"). The whole range
    // stays exact: rounding through single precision would change values above 2^24.
    std::uint32_t n = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                      (static_cast<std::uint32_t>(buffer[3]) << 24);
    char text[16];
    std::snprintf(text, sizeof text, "%03u", n);
    l.texto = text;
  } else if (length > 0) {
    // The stored length counts the terminating NUL; text ends at the first NUL, so a value
    // stored without its NUL keeps its last character.
    l.texto.assign(reinterpret_cast<const char*>(buffer.data()), length);
    if (auto nul = l.texto.find('\0'); nul != std::string::npos) l.texto.resize(nul);
  }
  if (!l.texto.empty()) l.estado = Lectura::Estado::Valor;
  return l;
}

std::string Registry::leerCadena(HKEY root, std::string_view keyPath,
                                 std::string_view valueName) const {
  if (!isPredefinedRoot(root)) return {};
  return leerCadenaVerificado(root, keyPath, valueName).texto;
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

Lectura Registry::leerVerificado(std::string_view section, std::string_view valueName,
                                 std::string_view defecto) const {
  Lectura l = leerCadenaVerificado(HKEY_LOCAL_MACHINE, rutaSeccion(section), valueName);
  if (l.estado == Lectura::Estado::Ausente) l.texto = defecto;
  return l;
}

std::string Registry::leerEstricto(std::string_view section, std::string_view valueName,
                                   std::string_view defecto) const {
  Lectura l = leerVerificado(section, valueName, defecto);
  if (!l.ok()) {
    throw ErrorAlmacen(l.motivo + " al leer \"" + std::string(valueName) + "\" de \"" +
                       std::string(section) + "\"");
  }
  return std::move(l.texto);
}

void Registry::grabar(std::string_view section, std::string_view valueName,
                      std::string_view text) const {
  escribirCadena(HKEY_LOCAL_MACHINE, rutaSeccion(section), valueName, text);
}

void Registry::borrarSeccion(std::string_view section) const {
  RegDeleteKey(HKEY_LOCAL_MACHINE, rutaSeccion(section));
}

// ---- Fail closed ----

std::optional<std::string> Registry::leerGuardado(std::string_view section,
                                                  std::string_view valueName) const {
  const std::string clave = rutaSeccion(section);
  auto falla = [&](const std::string& motivo) {
    return ErrorAlmacen(motivo + " al leer \"" + std::string(valueName) + "\" de \"" +
                        std::string(section) + "\"");
  };
  Lectura l = leerCadenaVerificado(HKEY_LOCAL_MACHINE, clave, valueName);
  if (!l.ok()) throw falla(l.motivo);
  if (l.estado == Lectura::Estado::Valor) return std::move(l.texto);
  // Not there, too long for the buffer, or an empty text: only the last is a value.
  HKEY key = 0;
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, clave, 0, KEY_READ, &key);
  if (r == ERROR_SUCCESS) {
    DWORD largo = 0;
    DWORD tipo = REG_NONE;
    r = RegQueryValueEx(key, valueName, &tipo, nullptr, &largo);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS) {
      if (largo <= buffer_) return std::string();
      return std::nullopt;
    }
  }
  if (esAusente(r)) return std::nullopt;
  throw falla(motivoFalla(r, HKEY_LOCAL_MACHINE));
}

void Registry::grabarEstricto(std::string_view section, std::string_view valueName,
                              std::string_view text) const {
  HKEY key = 0;
  DWORD disposition = 0;
  LONG r =
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, rutaSeccion(section), 0, KEY_WRITE, &key, &disposition);
  if (r == ERROR_SUCCESS) {
    const std::string datos(text);
    r = RegSetValueEx(key, valueName, REG_SZ, reinterpret_cast<const unsigned char*>(datos.c_str()),
                      static_cast<DWORD>(datos.size() + 1));
    RegCloseKey(key);
  }
  if (r != ERROR_SUCCESS) {
    throw ErrorAlmacen(motivoFalla(r, HKEY_LOCAL_MACHINE) + " al grabar \"" +
                       std::string(valueName) + "\" en \"" + std::string(section) + "\"");
  }
}

void Registry::enUnaVez(const std::function<void()>& fn) const {
  bool hecho = false;
  const bool guardado = transaction(HKEY_LOCAL_MACHINE, [&] {
    fn();
    hecho = true;
    return true;
  });
  if (!guardado) {
    throw ErrorAlmacen(
        std::string(hecho ? "No se guardó el cambio en" : "No se pudo empezar un cambio en") +
        " el almacén de configuración " + storePath(HKEY_LOCAL_MACHINE) +
        ": no se grabó ninguno de sus valores");
  }
}

}  // namespace orva
