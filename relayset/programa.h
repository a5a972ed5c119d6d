// The relayset program: its options and its run. main() only calls ejecutar().
#pragma once

#include <string>
#include <vector>

#include "common/arranque/arranque.h"

namespace orva::relayset {

// How a run ended.
enum class Salida : int {
  Hecho = 0,          // the window was closed (saved or not), or --help / --version
  Uso = 1,            // an option it does not know
  OtraInstancia = 2,  // another relayset is open: this one ends at once
  SinPantalla = 3,    // no display to show the window on
};

extern const char* const kAyuda;

using Opciones = arranque::Opciones;

Opciones leerOpciones(const std::vector<std::string>& args);

Salida ejecutar(int argc, char** argv);

}  // namespace orva::relayset
