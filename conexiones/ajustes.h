// The connection control's settings. The proxy values are the senders' own (written by the
// proxy settings tool, read by the updater too); the link's record is shared with the
// dial-up caller.
#pragma once

#include <string>

#include "common/ajustes.h"

namespace orva::conexiones::ajustes {

using orva::ajustes::Ajuste;
using orva::ajustes::kInt32Max;
using orva::ajustes::Tipo;

using orva::ajustes::debug;  // section "interface": exactly "Y" turns the log on
using orva::ajustes::dProxy;
using orva::ajustes::pProxy;
using orva::ajustes::uProxy;
using orva::ajustes::UsoProxy;
// The answer's kind when the host names none: "hl7", "xmM", "xmF" or "xma".
inline constexpr Ajuste tipo{"aplicaciones\\cliGener", "tipo", "hl7"};

// What the control's last dial left, in its title section "conexiones": its own handle, the
// user of an automatic dial and whether it dialled an entry ("True"/"False").
inline constexpr Ajuste idComm{"conexiones", "idComm", "0", Tipo::Entero, 0, kInt32Max};
inline constexpr Ajuste varUser{"conexiones", "varUser", ""};
inline constexpr Ajuste modoInternet{"conexiones", "modoInternet", "False", Tipo::Marca};
// The failure and success counters of zone z live in "DialZona" + z + "OFF" / "ON" of the
// same section, read as "0" when absent.
inline std::string DialZona(int zona, bool exitos) {
  return "DialZona" + std::to_string(zona) + (exitos ? "ON" : "OFF");
}
using orva::ajustes::Intentos;
using orva::ajustes::NroT;

}  // namespace orva::conexiones::ajustes
