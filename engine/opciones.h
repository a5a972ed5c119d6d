// The engine as a program: its --help text and what each exit code means, for its own
// error line on standard error and for the launcher's log of how each engine ended.
#pragma once

#include <string>

#include "engine/interface.h"

namespace orva::engine {

extern const char* const kAyuda;

// What exit code codigo means, in the operator's words (signals as 128 + number).
std::string significado(int codigo);

// Whether the engine says nothing else on standard error when it ends with s (the code's
// own line is then the only word an operator gets).
bool salidaSilenciosa(Salida s);

}  // namespace orva::engine
