// Built as common/ code by the layer test: common/ may use platform/, so this compiles; it
// shows the failure of arriba.cpp comes from the layer, not from the way it is built.
#include "platform/paths.h"

int orvaLayerAbajo() { return static_cast<int>(orva::paths::programName("x.exe").size()); }
