// The proxy settings of the suite's HTTP senders: section "APLICACIONES\CLIGENER", read by
// the connection control at every transaction (and by the updater), so the rows are
// common/ajustes.h's. The password is kept scrambled.
#pragma once

#include <string_view>

#include "common/ajustes.h"

namespace orva::relayset::ajustes {

using orva::ajustes::Ajuste;
using orva::ajustes::dProxy;
using orva::ajustes::pProxy;  // scrambled (cifrarClave)
using orva::ajustes::uProxy;
using orva::ajustes::UsoProxy;

inline constexpr std::string_view kSeccion = UsoProxy.seccion;

inline constexpr std::string_view kVerdadero = "True";
inline constexpr std::string_view kFalso = "False";

}  // namespace orva::relayset::ajustes
