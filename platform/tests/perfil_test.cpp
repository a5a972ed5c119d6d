#include "platform/perfil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orva::perfil {
namespace {

struct Caso {
  const char* url;
  bool sinConfigurar;
};

// Only an empty address or a host under the reserved ".invalid" domain is "never
// configured"; any other address, however odd, is the operator's.
TEST(Perfil, OnlyReservedOrEmptyAddressesAreUnconfigured) {
  const Caso casos[] = {
      {"", true},
      {"   ", true},
      {"https://autorizador.orva.invalid", true},
      {"https://autorizador.orva.invalid/autorizadortrxseg/autorizador.asmx", true},
      {"http://AUTORIZADOR.ORVA.INVALID:8080/x", true},
      {"https://usuario:clave@actualizaciones.orva.invalid./archivos", true},
      {"invalid", true},
      {"https://", true},
      {"https://autorizador.orva.com.ar", false},
      {"http://127.0.0.1:8080/autorizadortrxseg/autorizador.asmx", false},
      {"https://[::1]:443/x", false},
      {"https://invalid.example.com", false},
      {"https://notinvalid", false},
      {"https://invalid.example.com/?x=.invalid", false},
      {"autorizador.red.ar/x", false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(sinConfigurar(c.url), c.sinConfigurar) << '"' << c.url << '"';
  }
}

TEST(Perfil, VersionSummaryNamesEveryValueOfTheProfile) {
  const std::string r = resumen();
  EXPECT_THAT(r, ::testing::StartsWith("Perfil de despliegue: " + std::string(despliegue::nombre)));
  for (const char* nombre :
       {"Autorizador", "Servidor de producción", "Servidor de pruebas", "Servidor público",
        "Actualizaciones", "Servidor de tablas", "Teléfono de soporte", "Fax de soporte"}) {
    EXPECT_THAT(r, ::testing::HasSubstr(std::string("  ") + nombre + ": ")) << nombre;
  }
  EXPECT_THAT(r, ::testing::HasSubstr(std::string(despliegue::autorizador)));
  if (sinConfigurar(despliegue::autorizador)) {
    EXPECT_THAT(r,
                ::testing::HasSubstr(std::string(despliegue::autorizador) + " (sin configurar)"));
  }
}

}  // namespace
}  // namespace orva::perfil
