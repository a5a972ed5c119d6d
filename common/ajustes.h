// Settings as tables: where each value lives (section and value name of the settings store),
// its default, its type and, for numbers, the range the reader takes. Each program lists
// its own values in <folder>/ajustes.h; the values that several programs read (and that the
// configuration programs write) are defined once, here, so they cannot drift apart.
//
// Sections are upper-cased by the store, so "Interface" and "INTERFACE" are one key; each
// row keeps the spelling its readers have always used.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "orva/despliegue.h"

namespace orva::ajustes {

enum class Tipo {
  Texto,
  Entero,   // decimal text; the reader takes it within [minimo, maximo]
  Marca,    // a yes/no text; each row says how it is compared
  Clave,    // a password, stored scrambled (common/crypt)
  Carpeta,  // a folder; a relative default is below the installation directory
};

struct Ajuste {
  std::string_view seccion;
  std::string_view valor;
  std::string_view defecto;
  Tipo tipo = Tipo::Texto;
  std::int64_t minimo = 0;  // Entero only
  std::int64_t maximo = 0;
};

inline constexpr std::int64_t kInt16Min = std::numeric_limits<std::int16_t>::min();
inline constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// An Entero row's text as a number: blanks around it and a leading "+" are allowed; anything
// else, or a number outside the row's range, throws std::runtime_error naming the value and
// the text ("\"intervalo\" no es un número válido: \"abc\"").
std::int64_t entero(const Ajuste& a, std::string_view texto);

// ---- Section "INTERFACE": the engine, its web-service runner, the launcher, the connection
// control; written by the interface settings editor ----

// Exactly "Y" turns on the log of the engine, the runner and the connection control.
inline constexpr Ajuste debug{"INTERFACE", "debug", "N", Tipo::Marca};
// Scheme and host of the authorizer's web service, and the path after it (no separator is
// added between the two).
// Its default comes from the deployment profile; one never configured is never sent to.
inline constexpr Ajuste hosts{"Interface", "hosts", despliegue::autorizador};
inline constexpr Ajuste pagina{"Interface", "pagina", "/autorizadortrxseg/autorizador.asmx"};
// Seconds the runner waits for an answer; read as a 16-bit number.
inline constexpr Ajuste TimeOutConection{"INTERFACE",  "TimeOutConection", "60",
                                         Tipo::Entero, kInt16Min,          kInt16Max};
// "y" in any letter case: per-file mode. The launcher's daily clean-up of the reversal
// folders wants exactly "y".
inline constexpr Ajuste versionNueva{"interface", "versionNueva", "n", Tipo::Marca};
// Per-file mode: where the engine stores caret-tilde requests that timed out, and so where
// the launcher looks for reversals to send. One default for both: the engine's, the folder
// where stored reversals already are.
inline constexpr Ajuste pathReversaI{"interface", "pathReversaI", "output", Tipo::Carpeta};

// ---- Section "APLICACIONES\CLIGENER": the senders' proxy (written by the proxy settings
// tool) and the link (written by the configuration manager) ----

// "true" in any letter case: the connection control sends through the HTTP POST component.
inline constexpr Ajuste UsoProxy{"APLICACIONES\\CLIGENER", "UsoProxy", "False", Tipo::Marca};
inline constexpr Ajuste dProxy{"APLICACIONES\\CLIGENER", "dProxy", ""};
inline constexpr Ajuste uProxy{"APLICACIONES\\CLIGENER", "uProxy", ""};
inline constexpr Ajuste pProxy{"APLICACIONES\\CLIGENER", "pProxy", "", Tipo::Clave};
// "I" dial a phone-book entry, "D" dial the numbers of a zone, "C", "R", "A" a permanent
// link; anything else: no link.
inline constexpr Ajuste Conexion{"APLICACIONES\\CLIGENER", "Conexion", "R"};
// Automatic dial ("D"): the zone of phonebook.dat (a byte) and the account; dial by entry
// ("I"): the phone-book entry. "colgar" exactly "true": hang up after a pass.
inline constexpr Ajuste zona{"APLICACIONES\\CLIGENER", "zona", "1", Tipo::Entero, 0, 255};
inline constexpr Ajuste Usuario{"APLICACIONES\\CLIGENER", "Usuario", ""};
inline constexpr Ajuste Password{"APLICACIONES\\CLIGENER", "Password", "", Tipo::Clave};
inline constexpr Ajuste prefijo{"APLICACIONES\\CLIGENER", "prefijo", ""};
inline constexpr Ajuste Entry{"aplicaciones\\CLIGENER", "Entry", ""};
inline constexpr Ajuste colgar{"APLICACIONES\\CLIGENER", "colgar", "false", Tipo::Marca};
// Dial time-out in seconds, read as a 16-bit number.
inline constexpr Ajuste timeOutEnvio{
    "aplicaciones\\CLIGENER", "timeOutEnvio", "60", Tipo::Entero, kInt16Min, kInt16Max};

// ---- Section "VANTA": what the last dial did, written by the dial-up caller and the
// connection control ----

// Attempts of the last successful automatic dial; "0" for a dial by entry.
inline constexpr Ajuste Intentos{"VANTA", "Intentos", "0", Tipo::Entero, 0, kInt32Max};
// "D" + the number that answered, or "L" for a dial by entry or a link already up.
inline constexpr Ajuste NroT{"VANTA", "NroT", ""};

}  // namespace orva::ajustes
