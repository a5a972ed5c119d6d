// setupdesk: the configuration manager. Options in programa.cpp (--help).
#include <iostream>

#include "setupdesk/programa.h"
#ifdef SETUPDESK_CON_QT
#include "setupdesk/vistaqt.h"
#endif

// Passes ejecutar the Qt forms' entry point when built with SETUPDESK_CON_QT, or nullptr
// otherwise, and returns its Salida as the exit code.
int main(int argc, char** argv) {
#ifdef SETUPDESK_CON_QT
  auto ventanas = &orva::setupdesk::ejecutarConVentanas;
#else
  orva::setupdesk::Ventanas ventanas = nullptr;
#endif
  return static_cast<int>(orva::setupdesk::ejecutar(argc, argv, std::cout, std::cerr, ventanas));
}
