#include <gtest/gtest.h>

#include <string>

#include "launcher/ajustes.h"
#include "platform/base/text.h"
#include "testing/procesos.h"
#include "updater/actualizador.h"

namespace orva {
namespace {

// The updater works under the key Actualizador.ini names; the launcher reads the updater's
// addresses and its last run from its own. An installation whose two keys differ has an
// updater that never sees the addresses and a launcher that starts it every day.
TEST(Instalacion, ActualizadorIniBesideTheProgramsNamesTheLaunchersUpdaterKey) {
  std::string clave = updater::leerRutaRegistro(pruebas::binarios() / "Actualizador.ini");
  for (const auto& ajuste : {launcher::ajustes::direccion, launcher::ajustes::direccionVerificador,
                             launcher::ajustes::ultimaAct}) {
    // Keys compare without regard to case, as the settings store does.
    EXPECT_TRUE(text::equalsNoCaseAscii(clave, "SOFTWARE\\ORVA\\" + std::string(ajuste.seccion)))
        << clave << " / " << ajuste.seccion;
  }
}

}  // namespace
}  // namespace orva
