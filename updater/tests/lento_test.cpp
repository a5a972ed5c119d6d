// A slow line: an item that takes far longer than "timeOutEnvio" to arrive still installs,
// since the setting limits a silence, not the transfer.
#include <random>

#include "updater/tests/extremo.h"

namespace orva::updater::prueba {
namespace {

TEST_F(Extremo, FiveMegabytesAtOneHundredKilobytesASecondInstallWithTimeOutEnvioFive) {
  // Bytes that do not compress: the archive is as large as the item.
  std::mt19937 azar(12);
  std::string datos(5 * 1000 * 1000, '\0');
  for (auto& b : datos) b = static_cast<char>(azar());
  enServidor("aplicaciones/grande.exe", datos);
  escribir(publicado() / "aplicaciones" / "grande.zip",
           sandbox::empaquetar(publicado() / "aplicaciones" / "grande.exe", "grande.exe"));
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/grande.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");
  sandbox::UpdateServerConfig c;
  c.entregas["/actRemota/aplicaciones/grande.zip"].bytesPorSegundo = 100 * 1000;
  servidor(c);
  act("timeOutEnvio", "5");
  auto t0 = std::chrono::steady_clock::now();
  correr(kCompleta);
  EXPECT_GT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30))
      << "the pace was the server's";
  EXPECT_TRUE(contenido(dir_ / "grande") == datos);
  EXPECT_EQ(version("/aplicaciones/grande.exe"), "1");
}

}  // namespace
}  // namespace orva::updater::prueba
