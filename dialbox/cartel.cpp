/*
 * Drives the progress panel model. mostrar switches the message, pictures and timer together, tick
 * swaps the two pictures, and redimensionar clamps the size and lays everything out from it.
 */
#include "dialbox/cartel.h"

#include <algorithm>

namespace orva::dialbox {

void PanelCartel::mostrar(bool prendido) {
  if (prendido) {
    timer.intervaloMs = 1;
    timer.habilitado = true;
    CuadroEspera[0].visible = false;
    CuadroEspera[1].visible = true;
    ctlMsg.visible = true;
  } else {
    ctlMsg.visible = false;
    timer.habilitado = false;
    CuadroEspera[0].visible = false;
    CuadroEspera[1].visible = false;
  }
}

void PanelCartel::tick() {
  CuadroEspera[0].visible = !CuadroEspera[0].visible;
  CuadroEspera[1].visible = !CuadroEspera[1].visible;
  timer.intervaloMs = kParpadeoMs;
}

void PanelCartel::redimensionar(int ancho, int alto) {
  ancho_ = std::clamp(ancho, kAnchoMinimo, kAnchoMaximo);
  alto_ = std::clamp(alto, kAltoMinimo, kAltoMaximo);
  // At the minimum 2600 x 800: side 798, message left 829, width 1742, top (800-195)/2 = 302.
  const int lado = alto_ - 2;
  for (auto& c : CuadroEspera) {
    c.left = 1;
    c.top = 1;
    c.width = lado;
    c.height = lado;
  }
  ctlMsg.left = CuadroEspera[0].left + lado + 30;
  ctlMsg.width = ancho_ - lado - 60;
  ctlMsg.top = (alto_ - ctlMsg.height) / 2;
}

}  // namespace orva::dialbox
