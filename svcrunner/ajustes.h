// The web-service runner's settings: both in section "INTERFACE", shared with the engine and
// the interface settings editor.
#pragma once

#include "common/ajustes.h"

namespace orva::svcrunner::ajustes {

using orva::ajustes::debug;             // exactly "Y": the runner logs every step
using orva::ajustes::TimeOutConection;  // seconds; read anew on every call

}  // namespace orva::svcrunner::ajustes
