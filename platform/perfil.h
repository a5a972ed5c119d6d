// The deployment profile as the programs use it: the network operator's addresses and
// numbers, fixed at build time (orva/despliegue.h, generated from cmake/perfil.cmake).
#pragma once

#include <string>
#include <string_view>

#include "orva/despliegue.h"

namespace orva::perfil {

// True when nothing may be sent to url: it is empty, or its host is a reserved name that can
// never resolve (the ".invalid" top-level domain, the profile's defaults). Such an address
// was never configured, and guessing one would send health data to whoever answers there.
bool sinConfigurar(std::string_view url);

// The profile in a few lines, for every program's --version.
std::string resumen();

}  // namespace orva::perfil
