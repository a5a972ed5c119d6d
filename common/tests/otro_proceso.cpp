// Another program writing the settings store while a test's process keeps its keys open:
//   otro_proceso grabar SECCION NOMBRE TEXTO | borrar SECCION
#include <string>

#include "common/registry.h"

int main(int argc, char** argv) {
  using namespace orva;
  const Registry r(bufferRegistro::Editor);
  const std::string orden = argc > 1 ? argv[1] : "";
  if (orden == "grabar" && argc == 5) {
    r.grabar(argv[2], argv[3], argv[4]);
    return r.leer(argv[2], argv[3]) == argv[4] ? 0 : 1;
  }
  if (orden == "borrar" && argc == 3) {
    return winreg::RegDeleteTree(winreg::HKEY_LOCAL_MACHINE, Registry::rutaSeccion(argv[2])) ==
                   winreg::ERROR_SUCCESS
               ? 0
               : 1;
  }
  return 2;
}
