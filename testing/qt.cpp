/*
 * Gives the test program one offscreen QApplication, created on first use and kept for its whole
 * run, and saves pictures of windows.
 */
#include "testing/qt.h"

#include <stdlib.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace orva::pruebas {

QApplication& aplicacionQt() {
  // Static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char nombre[] = "prueba";
  static char* argv[] = {nombre, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QT_QPA_PLATFORM is set just before this first construction, when Qt picks its platform.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

bool guardarFoto(QWidget& ventana, const std::filesystem::path& archivo) {
  std::error_code ec;
  std::filesystem::create_directories(archivo.parent_path(), ec);
  ventana.show();
  QApplication::processEvents();
  return ventana.grab().save(QString::fromStdString(archivo.string()), "PNG");
}

}  // namespace orva::pruebas
