#include "common/registry.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>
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

// Keys this process has opened, by store, root and path, kept open for the life of the
// process: a value is then one look-up instead of a walk down its path. A handle is the
// key's row and every read goes to the store, so other processes' writes are seen as they
// land. A key deleted since (by anyone) answers ERROR_KEY_DELETED, and is opened again by its
// path: it may have been made anew. Key rows are never numbered twice (see RegDeleteKey), so
// a kept handle never reads another key. Keys that are not there are not kept: another
// process may create them. Never destroyed, so a Registry living until exit can still use it.
class ClavesAbiertas {
 public:
  template <class Op>
  LONG conClave(HKEY root, std::string_view keyPath, Op&& op) {
    std::string id = storePath(root);
    id += '\n';
    id += std::to_string(root);
    id += '\n';
    id += keyPath;
    for (;;) {
      HKEY key = 0;
      {
        std::lock_guard lock(mutex_);
        if (auto it = claves_.find(id); it != claves_.end()) key = it->second;
      }
      const bool nueva = key == 0;
      if (nueva) {
        if (LONG r = RegOpenKeyEx(root, keyPath, 0, KEY_READ, &key); r != ERROR_SUCCESS) return r;
        HKEY sobra = 0;
        {
          std::lock_guard lock(mutex_);
          auto [it, puesta] = claves_.emplace(id, key);
          if (!puesta) {  // another thread opened it meanwhile
            sobra = key;
            key = it->second;
          }
        }
        // Closed outside the lock: a thread inside a store transaction may be waiting for it.
        if (sobra != 0) RegCloseKey(sobra);
      }
      const LONG r = op(key);
      if (r != ERROR_KEY_DELETED && r != ERROR_INVALID_HANDLE) return r;
      {
        std::lock_guard lock(mutex_);
        if (auto it = claves_.find(id); it != claves_.end() && it->second == key) claves_.erase(it);
      }
      RegCloseKey(key);  // ERROR_INVALID_HANDLE when another thread closed it first
      if (nueva) return ERROR_KEY_DELETED;
    }
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, HKEY> claves_;
};

ClavesAbiertas& abiertas() {
  static auto* a = new ClavesAbiertas;
  return *a;
}

// A value's data as the programs read it: REG_DWORD as decimal text of at least three
// digits, anything else as text up to its first NUL.
std::string textoDe(DWORD type, const unsigned char* data, std::size_t length) {
  if (type == REG_DWORD && length >= 4) {
    // Read as an unsigned 32-bit number, at least three digits ("007"). The whole range
    // stays exact: rounding through single precision would change values above 2^24.
    std::uint32_t n =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    char text[16];
    std::snprintf(text, sizeof text, "%03u", n);
    return text;
  }
  // The stored length counts the terminating NUL; text ends at the first NUL, so a value
  // stored without its NUL keeps its last character.
  std::string texto(reinterpret_cast<const char*>(data), length);
  if (auto nul = texto.find('\0'); nul != std::string::npos) texto.resize(nul);
  return texto;
}

Lectura fallaAlmacen(std::string motivo) {
  Lectura l;
  l.estado = Lectura::Estado::FallaAlmacen;
  l.motivo = std::move(motivo);
  return l;
}

std::string raizFuera(HKEY root) {
  return "Raíz " + std::to_string(root) + " fuera de las predefinidas del almacén";
}

}  // namespace

Lectura Registry::leerCadenaVerificado(HKEY root, std::string_view keyPath,
                                       std::string_view valueName) const {
  if (!isPredefinedRoot(root)) return fallaAlmacen(raizFuera(root));
  std::vector<unsigned char> buffer(buffer_);
  DWORD length = 0;
  DWORD type = REG_NONE;
  const LONG r = abiertas().conClave(root, keyPath, [&](HKEY key) {
    length = static_cast<DWORD>(buffer.size());
    return RegQueryValueEx(key, valueName, &type, buffer.data(), &length);
  });
  Lectura l;
  if (r != ERROR_SUCCESS) {
    // A value longer than the program's buffer reads as empty, as it always has.
    if (!esAusente(r) && r != ERROR_MORE_DATA) return fallaAlmacen(motivoFalla(r, root));
    return l;
  }
  l.texto = textoDe(type, buffer.data(), length);
  if (!l.texto.empty()) l.estado = Lectura::Estado::Valor;
  return l;
}

Lectura Valores::leer(std::string_view valueName, std::string_view defecto) const {
  if (!motivo_.empty()) return fallaAlmacen(motivo_);
  Lectura l;
  if (auto it = textos_.find(upperName(valueName)); it != textos_.end() && !it->second.empty()) {
    l.estado = Lectura::Estado::Valor;
    l.texto = it->second;
  } else {
    l.texto = defecto;
  }
  return l;
}

std::string Valores::texto(std::string_view valueName, std::string_view defecto) const {
  if (!motivo_.empty()) return std::string(defecto);
  return leer(valueName, defecto).texto;
}

Valores Registry::leerValores(HKEY root, std::string_view keyPath) const {
  Valores v;
  if (!isPredefinedRoot(root)) {
    v.motivo_ = raizFuera(root);
    return v;
  }
  std::vector<Value> leidos;
  const LONG r =
      abiertas().conClave(root, keyPath, [&](HKEY key) { return readValues(key, &leidos); });
  if (r != ERROR_SUCCESS) {
    if (!esAusente(r)) v.motivo_ = motivoFalla(r, root);
    return v;
  }
  for (const Value& leido : leidos) {
    // As one read with the program's buffer: a value that does not fit reads as empty.
    if (leido.data.size() > buffer_) continue;
    v.textos_.emplace(upperName(leido.name),
                      textoDe(leido.type, reinterpret_cast<const unsigned char*>(leido.data.data()),
                              leido.data.size()));
  }
  return v;
}

Valores Registry::leerSeccion(std::string_view section) const {
  return leerValores(HKEY_LOCAL_MACHINE, rutaSeccion(section));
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
