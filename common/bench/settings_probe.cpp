// Reads the five settings the engine reads at start-up; exits 1 when one is missing.
#include "common/registry.h"

int main() {
  orva::Registry r(orva::bufferRegistro::Interface);
  int found = 0;
  for (const char* name : {"hosts", "pagina", "TimeOutConection", "debug", "versionNueva"}) {
    if (!r.leer("INTERFACE", name).empty()) ++found;
  }
  return found == 5 ? 0 : 1;
}
