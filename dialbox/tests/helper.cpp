// dialbox_helper: one dial-up caller control in a process of its own.
//   marcar ENTRADA   dial the entry (one attempt, 5 s); exit 0 when the link is up
//   colgar           hang up the live link, answering Yes if asked; exit 0 when it is gone
// Both print what the control sees: Conectado, ConectoControl, ConectadoConEntry.
#include <chrono>
#include <iostream>
#include <string>

#include "dialbox/controlicaller.h"

int main(int argc, char** argv) {
  using orva::dialbox::ControlICaller;
  std::string orden = argc > 1 ? argv[1] : "";
  if (!(orden == "marcar" && argc == 3) && !(orden == "colgar" && argc == 2)) {
    std::cerr << "uso: dialbox_helper marcar ENTRADA | colgar\n";
    return 2;
  }
  ControlICaller control;  // no host: a question is answered with its first button, Yes
  control.InitProperties();
  control.TimeOut(5);
  control.pausaEntreIntentos = std::chrono::milliseconds(0);
  bool ok = false;
  if (orden == "marcar") {
    ok = control.DialInternet(argv[2], 1);
  } else {
    control.Colgar();
    ok = !control.Conectado();
  }
  std::cout << "Conectado=" << control.Conectado() << " ConectoControl=" << control.ConectoControl()
            << " ConectadoConEntry=" << control.ConectadoConEntry() << "\n";
  return ok ? 0 : 1;
}
