// launcher: the tray launcher, the suite's main loop. Options in programa.cpp (--help).
#include "launcher/programa.h"

int main(int argc, char** argv) {
#ifdef LAUNCHER_CON_QT
  return static_cast<int>(
      orva::launcher::ejecutar(argc, argv, &orva::launcher::ejecutarConVentana));
#else
  return static_cast<int>(orva::launcher::ejecutar(argc, argv));
#endif
}
