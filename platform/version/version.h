// What every program of the suite prints for --version, the same way for all:
//
//   actualizador (ORVA) 0.1.0
//   compilación 2af5842ab1 (RelWithDebInfo)
//
// The first line is the program, the suite and the suite's version (CMake's project
// version; help2man reads it for the manual pages); each further line is one block of
// version.cpp's table.
#pragma once

#include <string>
#include <string_view>

namespace orva::version {

// "0.1.0": the suite's version.
std::string_view suite();

// The commit the programs were built from ("2af5842ab1"), or "desconocida" when the
// sources were not a git checkout; -DORVA_COMPILACION=... names it for a build made
// elsewhere.
std::string_view compilacion();

// The whole --version text of programa, ending in a line break.
std::string texto(std::string_view programa);

}  // namespace orva::version
