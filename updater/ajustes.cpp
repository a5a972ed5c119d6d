/*
 * Reads and writes the updater's settings below HKEY_LOCAL_MACHINE. texto and entero find the key
 * through ruta, read the value with leer and fall back to the Ajuste's default, and grabar stores
 * text. Any store failure other than a missing key or value becomes an ErrorAjustes, with a reason
 * from motivo.
 */
#include "updater/ajustes.h"

#include <cctype>

#include "platform/registry/winreg.h"

namespace orva::updater::ajustes {

namespace {

using namespace winreg;

std::string motivo(LONG r) {
  switch (r) {
    case ERROR_ACCESS_DENIED: return "acceso denegado";
    case ERROR_BADDB: return "el almacén de ajustes está dañado";
    case ERROR_CANTOPEN: return "no se puede abrir el almacén de ajustes";
    case ERROR_CANTREAD: return "no se puede leer el almacén de ajustes";
    case ERROR_CANTWRITE: return "no se puede escribir el almacén de ajustes";
    case ERROR_INVALID_PARAMETER: return "nombre de clave no válido";
    default: return "error " + std::to_string(r);
  }
}

[[noreturn]] void fallar(std::string_view que, const std::string& clave, std::string_view valor,
                         const std::string& por) {
  throw ErrorAjustes("No se pudo " + std::string(que) + " el ajuste " + std::string(valor) +
                     " de " + clave + ": " + por);
}

}  // namespace

// Skips blanks and tabs, takes one optional sign, then reads digits, and stops adding digits once
// the value reaches 100000000000. For example, "-42x" -> -42, while " +" or "abc" -> defecto.
long valorNumero(std::string_view texto, long defecto) {
  std::size_t i = texto.find_first_not_of(" \t");
  if (i == std::string_view::npos) return defecto;
  bool negativo = texto[i] == '-';
  if (texto[i] == '-' || texto[i] == '+') ++i;
  if (i >= texto.size() || !std::isdigit(static_cast<unsigned char>(texto[i]))) return defecto;
  long v = 0;
  for (;
       i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])) && v < 100000000000L;
       ++i)
    v = v * 10 + (texto[i] - '0');
  return negativo ? -v : v;
}

Ajustes::Ajustes(std::string claveActualizador)
    : actualizador_(std::move(claveActualizador)), reg_(bufferRegistro::Actualizador) {}

std::string Ajustes::ruta(Clave c) const {
  return c == Clave::Red ? Registry::rutaSeccion(kSeccionRed) : actualizador_;
}

std::optional<std::string> Ajustes::leer(const std::string& clave, std::string_view valor) const {
  // The store answers "not there" apart from "cannot tell": only the first is a default.
  HKEY k = 0;
  // A missing or deleted key counts as "not there", so texto uses the default; any other failure
  // to open the key throws.
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, clave, 0, KEY_READ, &k);
  if (r == ERROR_FILE_NOT_FOUND || r == ERROR_KEY_DELETED) return std::nullopt;
  if (r != ERROR_SUCCESS) fallar("leer", clave, valor, motivo(r));
  DWORD tipo = REG_NONE;
  DWORD largo = 0;
  // This query asks only for the type and length; ERROR_MORE_DATA still means the value exists.
  r = RegQueryValueEx(k, valor, &tipo, nullptr, &largo);
  RegCloseKey(k);
  if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) fallar("leer", clave, valor, motivo(r));
  // A length at or above the reader's buffer size throws instead of being read.
  if (largo >= reg_.readBuffer())
    fallar("leer", clave, valor, "el valor tiene " + std::to_string(largo) + " bytes");
  return reg_.leerCadena(HKEY_LOCAL_MACHINE, clave, valor);
}

void Ajustes::grabar(const std::string& clave, std::string_view valor,
                     std::string_view texto) const {
  HKEY k = 0;
  DWORD disposicion = 0;
  // The key is created when it is missing; the size passed counts the terminating zero that REG_SZ
  // stores.
  LONG r = RegCreateKeyEx(HKEY_LOCAL_MACHINE, clave, 0, KEY_WRITE, &k, &disposicion);
  if (r != ERROR_SUCCESS) fallar("grabar", clave, valor, motivo(r));
  std::string datos(texto);
  r = RegSetValueEx(k, valor, REG_SZ, reinterpret_cast<const unsigned char*>(datos.c_str()),
                    static_cast<DWORD>(datos.size() + 1));
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) fallar("grabar", clave, valor, motivo(r));
}

// An empty stored value and a missing one both give the default.
std::string Ajustes::texto(const Ajuste& a) const {
  auto v = leer(ruta(a.clave), a.valor);
  return !v || v->empty() ? std::string(a.defecto) : *v;
}

// The default also goes through valorNumero, and only the stored value is range-checked. For
// timeOutEnvio (default "60", range 1..32767), "0" -> 60 and " 30s" -> 30.
long Ajustes::entero(const Ajuste& a) const {
  long defecto = valorNumero(a.defecto, 0);
  long v = valorNumero(texto(a), defecto);
  return v < a.minimo || v > a.maximo ? defecto : v;
}

}  // namespace orva::updater::ajustes
