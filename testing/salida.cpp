/*
 * Finds and creates each test's output folder under $ORVA_TEST_OUTPUT, or under the temporary
 * directory when it is not set.
 */
#include "testing/salida.h"

#include <stdlib.h>

namespace orva::pruebas {

std::filesystem::path carpetaSalida(std::string_view nombre) {
  const char* raiz = ::getenv("ORVA_TEST_OUTPUT");
  // An empty variable counts as unset.
  const std::filesystem::path base =
      raiz != nullptr && *raiz != '\0'
          ? std::filesystem::path(raiz)
          : std::filesystem::temp_directory_path() / "orva-test-output";
  auto carpeta = base / nombre;
  // This overload throws when the folder cannot be made.
  std::filesystem::create_directories(carpeta);
  return carpeta;
}

}  // namespace orva::pruebas
