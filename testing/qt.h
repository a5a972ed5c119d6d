// Qt for the tests of the programs' views: one application on the offscreen platform for
// the whole test program, and pictures of windows kept for people to look at.
#pragma once

#include <filesystem>

class QApplication;
class QWidget;

namespace orva::pruebas {

// The test program's QApplication on the offscreen platform, made on first use. Never
// destroyed: tearing Qt down after main has returned is not safe once windows have been
// active.
QApplication& aplicacionQt();

// Shows the window, lets its events run and saves its picture (PNG) as archivo, making the
// folder; false when it could not be saved.
bool guardarFoto(QWidget& ventana, const std::filesystem::path& archivo);

}  // namespace orva::pruebas
