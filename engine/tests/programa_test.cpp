// The engine as people run it by hand: --help and --version, and the exit codes that
// would otherwise end it in silence (its log is off by default) each saying why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/version/version.h"
#include "testing/instalacion.h"
#include "testing/procesos.h"

namespace orva::engine {
namespace {

using ::testing::HasSubstr;

TEST(Programa, HelpVersionAndTheSilentExitCodesSayWhy) {
  pruebas::Instalacion inst("interface");
  const std::string vacio = (inst.dir() / "vacio.txt").string();
  std::ofstream(vacio) << "";
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    std::string salida, errores;
  };
  const std::vector<Caso> casos = {
      {{"--help"}, 0, "Exit codes:", ""},
      {{"--version"}, 0, version::texto("interface"), ""},
      {{}, 1, "", "interface: error (código 1): sin argumentos"},
      {{inst.dir().string() + "/p.txt"}, 3, "", "interface: error (código 3): faltan campos"},
      {{vacio + "," + vacio + "r"}, 5, "", "interface: error (código 5): pedido vacío"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    pruebas::Orden o;
    o.argv = {pruebas::programa("interface").string()};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.entorno = inst.entorno();
    auto r = pruebas::ejecutar(o);
    EXPECT_EQ(r.codigo, c.codigo) << r.errores;
    if (c.args == std::vector<std::string>{"--version"}) {
      EXPECT_EQ(r.salida, c.salida);
    } else {
      EXPECT_THAT(r.salida, HasSubstr(c.salida));
    }
    EXPECT_THAT(r.errores, HasSubstr(c.errores));
  }
}

}  // namespace
}  // namespace orva::engine
