/*
 * Tests two Global helpers. nombreCorto shortens path components longer than eight characters to
 * their first six characters in lower case plus "~1". obtenerDirectorio returns the configured
 * DIALBOX/directorio with slashes, or files under the installation when that value is empty.
 */
#include "dialbox/global.h"

#include <gtest/gtest.h>

#include "dialbox/tests/ayudas.h"
#include "platform/paths.h"

namespace orva::dialbox {
namespace {

// Nine-character "123456789" becomes "123456~1" while eight stay. "Configuración" is counted in
// characters, giving "config~1". Both separator kinds are handled, and the part before the first
// separator is never shortened, as "ÁRBOLESGRANDES" shows.
TEST(NombreCorto, LongComponentsBecomeSixCharactersAndTilde1) {
  struct Caso {
    const char* ruta;
    const char* corto;
  } casos[] = {
      {"C:\\Archivos de programa\\orva\\files", "C:\\archiv~1\\orva\\files"},
      {"C:\\orva\\files", "C:\\orva\\files"},                 // the default stays
      {"C:\\12345678\\123456789", "C:\\12345678\\123456~1"},  // 8 stay, 9 shorten
      {"C:\\ORVA\\Documentos\\ARCHIVOSLARGOS", "C:\\ORVA\\docume~1\\archiv~1"},
      {"D:\\Programas Orva\\", "D:\\progra~1\\"},
      {"/opt/Programas Orva/files", "/opt/progra~1/files"},
      {"C:\\Configuración\\x", "C:\\config~1\\x"},  // characters, not bytes
      {"ÁRBOLESGRANDES\\x", "ÁRBOLESGRANDES\\x"},   // before the first separator
      {"\\\\servidor\\Compartido Largo", "\\\\servidor\\compar~1"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Global::nombreCorto(c.ruta), c.corto) << c.ruta;
  }
}

using ObtenerDirectorio = prueba::Entorno;

TEST_F(ObtenerDirectorio, ConfiguredDirectoryIsUsedAsGivenWithBackslashesAsSlashes) {
  // Backslashes become slashes and spaces are kept.
  reg().grabar("DIALBOX", "directorio", "/srv/Archivos de programa\\orva\\files");
  EXPECT_EQ(Global::obtenerDirectorio(), "/srv/Archivos de programa/orva/files");
}

TEST_F(ObtenerDirectorio, UnsetMeansFilesBelowTheInstallation) {
  // An empty value falls back to the installation's files folder.
  reg().grabar("DIALBOX", "directorio", "");
  EXPECT_EQ(Global::obtenerDirectorio(), (paths::installDir() / "files").string());
}

}  // namespace
}  // namespace orva::dialbox
