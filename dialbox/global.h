// Module Global of the dial-up caller: the control's data directory (phonebook.dat, dial
// scripts, SLA logs) and the reset of the zone counters.
#pragma once

#include <string>
#include <string_view>

namespace orva::dialbox::Global {

// "DIALBOX" "directorio" of the machine settings, default the installation directory +
// "/files". Linux keeps no short aliases of long names, so the directory is used as
// configured ("\" read as "/"); nombreCorto() says what Windows would have used.
std::string obtenerDirectorio();

// Short form of a path: up to and including the first separator it stays; every later
// component of 9 or more characters becomes its first 6 characters + "~1", lower-cased.
// "C:\Archivos de programa\orva\files" -> "C:\archiv~1\orva\files".
std::string nombreCorto(std::string_view ruta);

// Every number of the zone list skipped (fallas >= umbralFallas among those with
// attempts)? Then all counters go back to 0, so the next dial tries them all again.
void reiniciarContadores();

}  // namespace orva::dialbox::Global
