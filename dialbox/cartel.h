// The control's progress panel as a model: two pictures that blink in turn while a dial
// runs, and the one-line message. A view draws it; tests read it. Sizes are in twips.
#pragma once

#include <string>

namespace orva::dialbox {

class PanelCartel {
 public:
  struct Imagen {
    bool visible = false;
    int left = 1, top = 1, width = 0, height = 0;
  };
  struct Etiqueta {
    bool visible = false;
    std::string texto;
    int left = 0, top = 0, width = 0, height = kAltoEtiqueta;
  };
  struct Temporizador {
    bool habilitado = false;
    int intervaloMs = 0;
  };

  static constexpr int kAltoEtiqueta = 195;  // one line of the control's font
  static constexpr int kAnchoMinimo = 2600, kAnchoMaximo = 6000;
  static constexpr int kAltoMinimo = 800, kAltoMaximo = 1100;
  static constexpr int kParpadeoMs = 500;

  PanelCartel() { redimensionar(kAnchoMinimo, kAltoMinimo); }

  // Prendido: the blink starts at once (1 ms), picture 1 and the message shown.
  void mostrar(bool prendido);
  bool mostrado() const { return ctlMsg.visible; }
  // Timer tick: the pictures swap, then the blink goes on at its own pace.
  void tick();
  // Size held within 2600..6000 x 800..1100; pictures square in the left corner, the
  // message beside them, centred vertically.
  void redimensionar(int ancho, int alto);

  int ancho() const { return ancho_; }
  int alto() const { return alto_; }

  Imagen CuadroEspera[2];
  Etiqueta ctlMsg;
  Temporizador timer;

 private:
  int ancho_ = 0, alto_ = 0;
};

}  // namespace orva::dialbox
