// The window of the form verificar, under Qt's offscreen platform: what it shows, that it
// cannot be closed, and that it keeps answering while a download lasts. Its picture during a
// download is kept in the tests' output folder.
#include <gmock/gmock.h>

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <random>

#include "testing/qt.h"
#include "updater/tests/instalacion.h"
#include "updater/vistaqt.h"

namespace orva::updater::prueba {
namespace {

// No fixture: the model runs over the temp directory under a key of its own, with no installation.
TEST(VistaVerificar, ShowsTheModelAnimatesWhileTheTimerIsOnAndCannotBeClosed) {
  pruebas::aplicacionQt();
  Actualizador modelo(std::filesystem::temp_directory_path(), "SOFTWARE\\ORVA\\X");
  modelo.Form_Load("");
  VistaVerificar vista(modelo);
  vista.show();
  EXPECT_EQ(vista.versionCliente().text().toStdString(), modelo.lblVersionCliente);
  EXPECT_EQ(vista.versionDll().text().toStdString().rfind("Version Dll :", 0), 0u);
  EXPECT_FALSE(vista.barra().isVisible()) << "no download, no bar";

  bool antes = vista.cuadro(0).isVisible();
  // The window's animation timer fires every 500 ms but only ticks the control while its interval
  // is above zero, which this starts; waiting 700 ms covers one tick.
  modelo.archivos()->iniciaTimer();
  QEventLoop espera;
  QTimer::singleShot(700, &espera, &QEventLoop::quit);
  espera.exec();
  EXPECT_NE(vista.cuadro(0).isVisible(), antes);
  // The two waiting pictures take turns, so exactly one of them shows.
  EXPECT_NE(vista.cuadro(0).isVisible(), vista.cuadro(1).isVisible());

  vista.close();
  // The window ignores the close because Form_Unload answers true here.
  EXPECT_TRUE(vista.isVisible());
}

class Ventana : public Instalacion {};

TEST_F(Ventana, AnswersAndShowsTheItemAndItsProgressWhileTheRunDownloads) {
  pruebas::aplicacionQt();
  sandbox::UpdateServerConfig c;
  // 750 KiB at 250 KiB a second keeps the transfer going about three seconds, long enough to
  // sample the bar.
  c.entregas["/actRemota/aplicaciones/lento.zip"].bytesPorSegundo = 250 * 1024;
  servidor(c);
  std::mt19937 azar(7);  // bytes that do not compress: the archive is as slow as the item
  std::string datos(750 * 1024, '\0');
  for (auto& b : datos) b = static_cast<char>(azar());
  enServidor("aplicaciones/lento.exe", datos);
  escribir(dir_ / "srv/actRemota/aplicaciones/lento.zip",
           sandbox::empaquetar(dir_ / "srv/actRemota/aplicaciones/lento.exe", "lento.exe"));
  enServidor("config.xml", R"(<m><aplicaciones>
    <app nombre="/aplicaciones/lento.exe"><v>1</v><reg>false</reg><parar>0</parar><dir></dir></app>
  </aplicaciones></m>)");

  Actualizador modelo(dir_, kClave);
  modelo.Form_Load("");
  VistaVerificar vista(modelo);
  vista.resize(420, 200);

  // A timer of the window's thread: its ticks show whether events kept running.
  auto ultimo = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration mayorPausa{};
  QTimer pulso;
  QObject::connect(&pulso, &QTimer::timeout, [&] {
    auto ahora = std::chrono::steady_clock::now();
    mayorPausa = std::max(mayorPausa, ahora - ultimo);
    ultimo = ahora;
  });
  // The ticks are 20 ms apart; mayorPausa keeps the longest gap seen between two of them.
  pulso.start(20);

  const fs::path salida = ORVA_TEST_OUTPUT;
  fs::create_directories(salida);
  const fs::path foto = salida / "verificar-descargando.png";
  fs::remove(foto);
  std::string procesar, progreso;
  int valor = 0;
  QTimer mirar;
  QObject::connect(&mirar, &QTimer::timeout, [&] {
    // Only the first sample past 200 of the bar's 1000 steps is kept, since the picture then
    // exists.
    if (!fs::exists(foto) && vista.barra().isVisible() && vista.barra().value() > 200) {
      procesar = vista.procesar().text().toStdString();
      progreso = vista.progreso().text().toStdString();
      valor = vista.barra().value();
      vista.grab().save(QString::fromStdString(foto.string()), "PNG");
    }
  });
  mirar.start(100);

  // Reset here so the setup before the run does not count as a pause.
  ultimo = std::chrono::steady_clock::now();
  // Command1_Click runs on a thread of its own while this thread keeps the window's events going.
  Salida s = mientrasCorre(vista, [&] { return modelo.Command1_Click(); });
  EXPECT_EQ(s, Salida::Completa) << log();
  EXPECT_TRUE(contenido(dir_ / "lento") == datos);

  ASSERT_TRUE(fs::exists(foto)) << "no picture while the bar moved";
  EXPECT_GT(fs::file_size(foto), 1000u);
  EXPECT_EQ(procesar, "Procesando /aplicaciones/lento.exe");
  // The total is allowed a little above 750 KB.
  EXPECT_THAT(progreso, ::testing::MatchesRegex("[0-9]+ KB de 75[0-9] KB"));
  EXPECT_GT(valor, 200);
  // Together with 407, this shows the sample was taken mid-transfer.
  EXPECT_LT(valor, 1000);
  // A gap of half a second or more means the event loop was blocked.
  EXPECT_LT(mayorPausa, std::chrono::milliseconds(500)) << "the window stopped answering";
}

}  // namespace
}  // namespace orva::updater::prueba
