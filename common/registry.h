// Settings store: text values under HKEY_LOCAL_MACHINE\SOFTWARE\ORVA\<SECTION>.
// Every operation opens and closes its own key; failures never raise: reads come back
// as "" (and so as the caller's default), writes and deletions fail silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/ajustes.h"
#include "platform/registry/winreg.h"

namespace orva {

// Read buffer of each program (bytes, NUL included): the longest value a program can read
// back is one less. A longer value reads as "".
namespace bufferRegistro {
inline constexpr std::size_t Interface = 2048;
inline constexpr std::size_t svcrunner = 1260;
inline constexpr std::size_t setupdesk = 1260;
inline constexpr std::size_t conexiones = 1260;
inline constexpr std::size_t relayset = 1260;
inline constexpr std::size_t Actualizador = 1260;
inline constexpr std::size_t Launcher = 255;
inline constexpr std::size_t dialbox = 255;
inline constexpr std::size_t Editor = 255;
}  // namespace bufferRegistro

class Registry {
 public:
  explicit Registry(std::size_t readBuffer) : buffer_(readBuffer) {}

  std::size_t readBuffer() const { return buffer_; }

  // One value of any key; "" for a root outside the predefined ones, a missing key or
  // value, or a value that does not fit the read buffer. REG_DWORD reads as decimal text
  // of at least three digits ("007").
  std::string leerCadena(winreg::HKEY root, std::string_view keyPath,
                         std::string_view valueName) const;

  // Writes one REG_SZ value, creating the key path as needed.
  void escribirCadena(winreg::HKEY root, std::string_view keyPath, std::string_view valueName,
                      std::string_view text) const;

  // Value of SOFTWARE\ORVA\<SECTION> under HKEY_LOCAL_MACHINE; the default when it reads "".
  std::string leer(std::string_view section, std::string_view valueName,
                   std::string_view defecto = {}) const;

  // A row of a settings table (common/ajustes.h): its value, or its default.
  std::string leer(const ajustes::Ajuste& a) const { return leer(a.seccion, a.valor, a.defecto); }

  void grabar(std::string_view section, std::string_view valueName, std::string_view text) const;

  // Deletes SOFTWARE\ORVA\<SECTION>; refused (silently) while it has sub-keys.
  void borrarSeccion(std::string_view section) const;

  // "SOFTWARE\ORVA\" + upper-cased section.
  static std::string rutaSeccion(std::string_view section);

 private:
  std::size_t buffer_;
};

}  // namespace orva
