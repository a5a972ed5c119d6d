// The window of the form verificar, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

#include "updater/vistaqt.h"

namespace orva::updater {
namespace {

TEST(VistaVerificar, ShowsTheModelAnimatesWhileTheTimerIsOnAndCannotBeClosed) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char nombre[] = "vista_test";
  char* argv[] = {nombre, nullptr};
  QApplication app(argc, argv);
  Actualizador modelo(std::filesystem::temp_directory_path(), "SOFTWARE\\ORVA\\X");
  modelo.Form_Load("");
  VistaVerificar vista(modelo);
  vista.show();
  EXPECT_EQ(vista.versionCliente().text().toStdString(), modelo.lblVersionCliente);
  EXPECT_EQ(vista.versionDll().text().toStdString().rfind("Version Dll :", 0), 0u);

  bool antes = vista.cuadro(0).isVisible();
  modelo.archivos()->iniciaTimer();
  QEventLoop espera;
  QTimer::singleShot(700, &espera, &QEventLoop::quit);
  espera.exec();
  EXPECT_NE(vista.cuadro(0).isVisible(), antes);
  EXPECT_NE(vista.cuadro(0).isVisible(), vista.cuadro(1).isVisible());

  vista.close();
  EXPECT_TRUE(vista.isVisible());
}

}  // namespace
}  // namespace orva::updater
