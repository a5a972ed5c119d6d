// Module Caller of the dial-up caller: the telephone numbers of one dialling zone, read
// from "phonebook.dat" in the data directory, with per-number failure and success counters
// kept in the per-user settings store, which decide the numbers tried and skipped; and the
// service-level (SLA) dial log.
//
// The list and usuarioActual are per thread, as they are per thread that loads the control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.h"

namespace orva::dialbox::Caller {

inline constexpr std::size_t kMaxNumerosZona = 20;
inline constexpr std::string_view kArchivoNumeros = "phonebook.dat";
inline constexpr std::string_view kTituloErrorArchivo = "Cliente Orva";

// One telephone number of a zone: seven fields of phonebook.dat, two counters.
struct NumeroZona {
  std::uint8_t zona = 0;
  std::string nombre;  // place name; shown, and the counters' value name
  std::string numero;
  std::int16_t intentos = 0;      // attempts allowed in one automatic dial
  std::string script;             // dial script in the data directory, may be empty
  std::uint8_t umbralFallas = 0;  // failures at which the number is skipped
  std::uint8_t umbralExitos = 0;  // successes at which skipped numbers get another chance
  std::uint8_t fallas = 0;
  std::uint8_t exitos = 0;

  bool operator==(const NumeroZona&) const = default;
};

// This thread's zone list (file order, at most kMaxNumerosZona) and dialling user.
std::vector<NumeroZona>& numerosZona();
std::string& usuarioActual();

// The numbers of zona in a phonebook.dat, counters at 0. Reading stops at the first
// problem (missing file, malformed field, short record, a 21st number of the zone); error
// then describes it and numeros holds what was read before it.
struct LecturaZona {
  std::vector<NumeroZona> numeros;
  std::string error;
};
LecturaZona leerZona(const std::filesystem::path& archivo, std::uint8_t zona);

// The numbers of zona in archivo, a reading problem shown in a message box titled
// "Cliente Orva" (what was read is used); counters at 0.
std::vector<NumeroZona> leerZonaMostrando(const std::filesystem::path& archivo, std::uint8_t zona,
                                          Dialogs& dialogos);

// Replaces this thread's list with the numbers of zona in the data directory and their
// counters from the per-user store.
void cargarZona(std::uint8_t zona, Dialogs& dialogos);

// The counters of a list, by number name, in the per-user store.
void leerContadores(std::uint8_t zona, std::vector<NumeroZona>& numeros);
void guardarContadores(std::uint8_t zona, const std::vector<NumeroZona>& numeros);

// Counters after a dial through number i (0-based) of numeros got through: its failures
// cleared; at its success threshold, skipped numbers before it and the next one that may
// be dialled get another chance (one more failure skips them again).
void registrarExito(std::vector<NumeroZona>& numeros, std::size_t i);
// The same on this thread's list.
void registrarExito(std::size_t i);

// Every number with attempts skipped (fallas >= umbralFallas)? Then all counters go back
// to 0, so the next dial tries them all again.
void reiniciarContadores(std::vector<NumeroZona>& numeros);

// Writes every counter of this thread's list to the per-user store.
void guardarEstadoZonas();

// Appends one SLA line: the time of day, a blank, the code.
void registrarLog(std::string_view codigo);

// Per-user section of a zone's counters: "DialZona1OFF" (failures), "DialZona1ON" (successes).
std::string seccionContadores(std::uint8_t zona, bool exitos);
// The per-user key of a section of the application "DIALBOX".
std::string claveUsuario(std::string_view seccion);
// data directory + "/orva" + characters 8 and 9 of usuarioActual + "yymmdd" + ".log"
std::filesystem::path archivoLog();

}  // namespace orva::dialbox::Caller
