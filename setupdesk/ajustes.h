// The configuration manager's settings: where each lives, the name it is read and written
// under, and its read default. Every other program of the suite reads these values, so the
// names, letters and defaults are theirs as much as ours. Sections are upper-cased by the
// settings store and value names compare without regard to case ("TimeOut" and "timeOut"
// are one value).
#pragma once

#include <array>
#include <string_view>

#include "common/ajustes.h"
#include "orva/despliegue.h"

namespace orva::setupdesk::ajustes {

struct Ajuste {
  std::string_view seccion;
  std::string_view leido;    // name it is read under
  std::string_view escrito;  // name it is written under
  std::string_view defecto;
};

// A value the link's readers share (common/ajustes.h): its section and name as they stand
// there, and the default this form shows when it is absent.
constexpr Ajuste compartido(const orva::ajustes::Ajuste& a, std::string_view defecto) {
  return {a.seccion, a.valor, a.valor, defecto};
}
// The same, written under the spelling this program has always written (the store compares
// names without regard to case, so every reader finds it).
constexpr Ajuste compartido(const orva::ajustes::Ajuste& a, std::string_view escrito,
                            std::string_view defecto) {
  return {a.seccion, a.valor, escrito, defecto};
}

// The network key, below "SOFTWARE\ORVA\".
inline constexpr std::string_view kRed = orva::ajustes::Conexion.seccion;

inline constexpr Ajuste Entry = compartido(orva::ajustes::Entry, "");
inline constexpr Ajuste Zona = compartido(orva::ajustes::zona, "Zona", "");
inline constexpr Ajuste Usuario = compartido(orva::ajustes::Usuario, "");
inline constexpr Ajuste terminal{kRed, "terminal", "terminal", ""};
inline constexpr Ajuste Password = compartido(orva::ajustes::Password, "");  // scrambled
// The form shows ADSL for a store that has no link yet; the readers take "R" then.
inline constexpr Ajuste Conexion = compartido(orva::ajustes::Conexion, "A");
inline constexpr Ajuste Prefijo = compartido(orva::ajustes::prefijo, "Prefijo", "");
inline constexpr Ajuste impresion{kRed, "impresion", "impresion", "N"};
inline constexpr Ajuste sacarImp{kRed, "sacarImp", "sacarImp", "false"};
inline constexpr Ajuste idioma{kRed, "idioma", "idioma", "Ef"};
inline constexpr Ajuste tipo{kRed, "tipo", "tipo", "xmF"};
inline constexpr Ajuste aplicacion{kRed, "aplicacion", "aplicacion", "portaplan.muestraHl7"};
inline constexpr Ajuste colgar = compartido(orva::ajustes::colgar, "false");
inline constexpr Ajuste opcion{kRed, "opcion", "opcion", "D"};
inline constexpr Ajuste direccion{kRed, "direccion", "direccion", ""};
inline constexpr Ajuste serviciosFarma{kRed, "serviciosFarma", "serviciosFarma", "00"};
inline constexpr Ajuste direccionES{kRed, "direccionES", "direccionEs", ""};
inline constexpr Ajuste paginaES{kRed, "paginaES", "paginaEs", ""};
inline constexpr Ajuste direccionEL{kRed, "direccionEL", "direccionEL", ""};
inline constexpr Ajuste paginaEL{kRed, "paginaEL", "paginaEL", ""};
inline constexpr Ajuste timeOutEnvio = compartido(orva::ajustes::timeOutEnvio, "60");
inline constexpr Ajuste TimeOut{kRed, "TimeOut", "timeOut", "30"};
inline constexpr Ajuste aplicacionServer{kRed, "aplicacionServer", "aplicacionServer", ""};
inline constexpr Ajuste versionXml{kRed, "versionXml", "versionXml", ""};
// The dial-up caller's data directory (phonebook.dat, scripts, SLA logs).
inline constexpr Ajuste directorio{"DIALBOX", "directorio", "directorio", ""};

// The access code of the password prompt, as a salted hash, and the count and moment of
// the failed attempts since the last good one (they make each further attempt wait).
inline constexpr std::string_view kSeccionAcceso = "SETUPDESK";
inline constexpr Ajuste claveAcceso{kSeccionAcceso, "claveAcceso", "claveAcceso", ""};
inline constexpr Ajuste fallasAcceso{kSeccionAcceso, "fallasAcceso", "fallasAcceso", "0"};
inline constexpr Ajuste ultimaFallaAcceso{kSeccionAcceso, "ultimaFallaAcceso", "ultimaFallaAcceso",
                                          "0"};

// ---- Fixed values ----

// The network's server base address, shown as the default address and written as
// "direccion" when the default is chosen; and the pharmacy services' default page.
inline constexpr std::string_view kDireccionDefecto = despliegue::autorizador;
inline constexpr std::string_view kPaginaDefecto = "/autorizadorTrx/autorizador.asmx";
inline constexpr std::string_view kAplicacion = "portaplan.muestraHl7";

// Connection option index -> "Conexion" letter.
inline constexpr std::array<std::string_view, 5> kConexiones{"D", "A", "I", "C", "R"};
// Language option index -> letter; application option index -> letter and "tipo".
inline constexpr std::array<char, 3> kLetrasIdioma{'E', 'I', 'P'};
inline constexpr std::array<char, 3> kLetrasAplicacion{'h', 'f', 'm'};
inline constexpr std::array<std::string_view, 3> kTipos{"hl7", "xmF", "xmM"};

}  // namespace orva::setupdesk::ajustes
