// Settings store: text values under HKEY_LOCAL_MACHINE\SOFTWARE\ORVA\<SECTION>.
// Reads keep the keys they open for the life of the process (one look-up per value instead
// of a walk down the key path), still seeing every other process's writes and deletions as
// they land; writes open their own key. leerSeccion reads all the values of a section at
// once, with one statement. leer, leerCadena and the writes never
// raise: reads come back as "" (and so as the caller's default), writes and deletions fail
// silently. A program that must not take an unreadable store for absent settings reads
// with leerVerificado or leerEstricto, which tell the two apart; one that others trust
// writes with grabarEstricto, several values at once with enUnaVez.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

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

// What a checked read found.
struct Lectura {
  enum class Estado {
    Valor,         // the value is there: texto holds it
    Ausente,       // no such key or value (or an empty text, or one longer than the
                   // program's read buffer, which reads as empty): texto holds the default
    FallaAlmacen,  // the store could not be opened or read: nothing is known about the value
  };
  Estado estado = Estado::Ausente;
  std::string texto;
  // FallaAlmacen: which store and why ("El almacén de configuración /x/registry.db está
  // dañado o no es un almacén de configuración (1009)").
  std::string motivo;

  bool ok() const { return estado != Estado::FallaAlmacen; }
};

// The settings store could not be opened or read (damaged, empty, locked past its time-out,
// not a store at all): the settings are unknown, never absent.
class ErrorAlmacen : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Registry;

// Every value of one key, read at once; each reads as leerVerificado would read it alone
// (same buffer limit, REG_DWORD as "007", empty text as absent).
class Valores {
 public:
  bool ok() const { return motivo_.empty(); }
  // FallaAlmacen: which store and why, as in Lectura.
  const std::string& motivo() const { return motivo_; }
  Lectura leer(std::string_view valueName, std::string_view defecto = {}) const;
  // As Registry::leer: the default for an absent value, and for a store that failed.
  std::string texto(std::string_view valueName, std::string_view defecto = {}) const;

 private:
  friend class Registry;
  std::unordered_map<std::string, std::string> textos_;  // by upper-cased name
  std::string motivo_;
};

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

  // Checked reads: as leerCadena and leer, but a store that cannot be opened or read is
  // FallaAlmacen, not an absent value.
  Lectura leerCadenaVerificado(winreg::HKEY root, std::string_view keyPath,
                               std::string_view valueName) const;
  Lectura leerVerificado(std::string_view section, std::string_view valueName,
                         std::string_view defecto = {}) const;
  Lectura leerVerificado(const ajustes::Ajuste& a) const {
    return leerVerificado(a.seccion, a.valor, a.defecto);
  }
  // As leer, for programs that fail closed: throws ErrorAlmacen with the motivo.
  std::string leerEstricto(std::string_view section, std::string_view valueName,
                           std::string_view defecto = {}) const;
  std::string leerEstricto(const ajustes::Ajuste& a) const {
    return leerEstricto(a.seccion, a.valor, a.defecto);
  }

  // Every value of a key (of SOFTWARE\ORVA\<SECTION> under HKEY_LOCAL_MACHINE), with one
  // statement: for a reader that wants several values of one key, such as a terminal's
  // folders. A missing key has no values; a store error is in Valores::motivo.
  Valores leerValores(winreg::HKEY root, std::string_view keyPath) const;
  Valores leerSeccion(std::string_view section) const;

  void grabar(std::string_view section, std::string_view valueName, std::string_view text) const;

  // Deletes SOFTWARE\ORVA\<SECTION>; refused (silently) while it has sub-keys.
  void borrarSeccion(std::string_view section) const;

  // ---- For a program that writes what the others then trust (fail closed) ----

  // The value as stored: nullopt when the key or the value is not there (or does not fit
  // the read buffer), "" for an empty text. Throws ErrorAlmacen when the store cannot be read.
  std::optional<std::string> leerGuardado(std::string_view section,
                                          std::string_view valueName) const;
  // As grabar, but a value the store does not keep throws ErrorAlmacen.
  void grabarEstricto(std::string_view section, std::string_view valueName,
                      std::string_view text) const;
  // Runs fn as one change of the machine store: every write fn makes (on this thread) is
  // kept, or none is. An exception from fn leaves with nothing kept; a change the store
  // refuses to start or to keep throws ErrorAlmacen.
  void enUnaVez(const std::function<void()>& fn) const;

  // "SOFTWARE\ORVA\" + upper-cased section.
  static std::string rutaSeccion(std::string_view section);

 private:
  std::size_t buffer_;
};

}  // namespace orva
