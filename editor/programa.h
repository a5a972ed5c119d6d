// The editor program: its options and its run. main() only calls ejecutar().
#pragma once

#include <string>
#include <vector>

#include "common/arranque/arranque.h"

namespace orva::editor {

// How a run ended.
enum class Salida : int {
  Hecho = 0,          // the window was closed (saved or not), or --help / --version
  Uso = 1,            // an option it does not know, or --pdf without a file
  OtraInstancia = 2,  // another editor is open: this one ends at once
  SinPantalla = 3,    // no display to show the window on
};

extern const char* const kAyuda;

struct Opciones : arranque::Opciones {
  std::string pdf;  // the configuration sheet goes to this PDF file instead of the printer
};

Opciones leerOpciones(const std::vector<std::string>& args);

// "0.1.0": major.minor.revision of this build.
std::string version();

Salida ejecutar(int argc, char** argv);

}  // namespace orva::editor
