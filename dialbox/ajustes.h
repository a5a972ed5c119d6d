// The dial-up caller's settings in the machine store, section "DIALBOX". Its per-user state
// (zone counters, table versions, the next check) lives in the per-user store and is not
// configuration.
#pragma once

#include "common/ajustes.h"

namespace orva::dialbox::ajustes {

using orva::ajustes::Ajuste;
using orva::ajustes::kInt32Max;
using orva::ajustes::Tipo;

// The data directory: phonebook.dat, the SLA logs, the tables. Written by the interface
// settings editor; empty: "files" below the installation directory.
inline constexpr Ajuste directorio{"DIALBOX", "directorio", "files", Tipo::Carpeta};
// What the control's last dial left: its own handle, the user of an automatic dial and
// whether it dialled an entry ("True"/"False", also "verdadero" or a number not 0).
inline constexpr Ajuste idComm{"DIALBOX", "idComm", "0", Tipo::Entero, 0, kInt32Max};
inline constexpr Ajuste varUser{"DIALBOX", "varUser", ""};
inline constexpr Ajuste modoInternet{"DIALBOX", "modoInternet", "False", Tipo::Marca};
// The table server's credentials, put into the download address as stored.
inline constexpr Ajuste Usuario{"DIALBOX", "Usuario", ""};
inline constexpr Ajuste Password{"DIALBOX", "Password", ""};
using orva::ajustes::Intentos;
using orva::ajustes::NroT;

}  // namespace orva::dialbox::ajustes
