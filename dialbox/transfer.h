// Module Transfer of the dial-up caller: the name, number and date rules of the table
// synchronisation, apart from the control so tests reach them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace orva::dialbox::Transfer {

// A run-time error of the synchronisation, with the number and description the control's
// message boxes show ("Error 53: No se encontró el archivo (...)").
struct ErrorSincronizacion : std::runtime_error {
  ErrorSincronizacion(int n, const std::string& descripcion)
      : std::runtime_error(descripcion), numero(n) {}
  int numero;
};

// Run-time error numbers, with the descriptions the desktop's runtime gives them.
inline constexpr int kDesbordamiento = 6;
inline constexpr int kFueraDeIntervalo = 9;
inline constexpr int kArchivoNoEncontrado = 53;
inline constexpr int kErrorDeAcceso = 75;
// The transfer control's own errors lie in 35750..35804.
inline constexpr int kInetPrimero = 35750;
inline constexpr int kInetUltimo = 35804;
inline constexpr int kInetUrlInvalida = 35753;
inline constexpr int kInetSinConexion = 35754;
inline constexpr int kInetTiempoAgotado = 35761;
// "<description> (<detalle>)", or the description alone when detalle is empty.
ErrorSincronizacion error(int numero, std::string_view detalle = {});

// "a.b.c" -> a*100000 + b*1000 + c; 0 when a part is not a number or the result overflows.
std::int32_t versionANumero(std::string_view version);

// The leading number of a text, blanks before it skipped ("  12abc" -> 12, "x" -> 0); a
// value outside 16 bits raises kDesbordamiento naming `que`.
std::int16_t numeroInicial(std::string_view texto, std::string_view que);

// The local name of a listed table: a name ending in "ZIP" (any case) is stored as its part
// before the first "." + ".dat"; any other name stays.
std::string nombreLocal(std::string_view nombre);
bool terminaEnZip(std::string_view nombre);
// Up to (not including) the first ".".
std::string antesDelPunto(std::string_view nombre);

// The address of one download: Server + "/" + remoto up to its first "." + ".asp?usuario=" +
// usuario + "&password=" + password, trimmed. Without a scheme it goes over HTTPS. The
// values go as they are, but bytes no request line can carry (blanks, control characters,
// non-ASCII) and "#", which would cut the rest off before it left, travel as %XX.
std::string armarUrl(std::string_view Server, std::string_view remoto, std::string_view usuario,
                     std::string_view password);
// A value as armarUrl puts it into the address.
std::string enUrl(std::string_view texto);

// A date and time of day as the clock gives it, without time zone.
struct FechaHora {
  int anio = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
  bool operator==(const FechaHora&) const = default;
};
FechaHora ahora();
std::int64_t segundos(const FechaHora& f);  // since 1/1/1970, for differences
FechaHora sumarSegundos(const FechaHora& f, std::int64_t s);
// "9/3/2026 14:05:00", the suite's date form (day/month/year without leading zeros).
std::string texto(const FechaHora& f);
// Reads that form; the time may be missing ("9/3/2026") or without seconds ("9/3/2026 14:05").
std::optional<FechaHora> leerFechaHora(std::string_view t);

// The next check: a random moment between 10:00 and 20:59 of Monday..Friday of the week after
// `hoy`. aleatorio gives numbers in [0, 1), drawn for the minute, the hour and the day.
FechaHora calcularProximaActualizacion(const FechaHora& hoy,
                                       const std::function<double()>& aleatorio);

}  // namespace orva::dialbox::Transfer
