// The program setupdesk: its options, the verb that sets the access code from a terminal,
// and the run with windows (programa_qt.cpp).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/arranque/arranque.h"
#include "setupdesk/acceso.h"
#include "setupdesk/anfitrion.h"

namespace orva::setupdesk {

struct Opciones : arranque::Opciones {
  bool fijarClave = false;
};

Opciones leerOpciones(const std::vector<std::string>& args);

extern const char* const kAyuda;

// --set-access-code: reads the new code from the terminal on descriptor entrada without
// echo, twice, prompting on err; from anything else (an installer's pipe) one line is
// read. Messages go to err as "setupdesk: ...".
Salida fijarClaveDesdeTerminal(int entrada, std::ostream& err, const ClaveAcceso& clave);

// The whole program: options first, then the windows (ventanas, from the Qt build).
using Ventanas = Salida (*)(int argc, char** argv);
Salida ejecutar(int argc, char** argv, std::ostream& out, std::ostream& err, Ventanas ventanas);

}  // namespace orva::setupdesk
