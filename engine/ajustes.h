// The engine's settings. It reads only values that other programs read or write too (the
// launcher, the runner, the interface settings editor), so every row is the shared one.
#pragma once

#include "common/ajustes.h"

namespace orva::engine::ajustes {

using orva::ajustes::Ajuste;
using orva::ajustes::debug;  // exactly "Y": log and tickets
using orva::ajustes::hosts;  // the URL is hosts followed by pagina
using orva::ajustes::pagina;
using orva::ajustes::pathReversaI;      // below the installation directory when relative
using orva::ajustes::TimeOutConection;  // read by the runner; checked before a request is taken
using orva::ajustes::versionNueva;      // lower-cased "y": reversals go to pathReversaI

}  // namespace orva::engine::ajustes
