// The Dialogs port in Qt, for every program with windows: message boxes whose buttons
// speak the programs' language whatever the machine's locale ("Sí", "No", "Aceptar", ...),
// the set's first button (OK, Yes, Abort, Retry) the default and its last the one Escape
// presses; and a plain input box.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

#include "common/dialogs.h"

namespace orva::qt {

// A message box as the programs show it, not yet shown (tests take pictures of it).
std::unique_ptr<QMessageBox> armarCaja(const std::string& texto, Botones botones, Icono icono,
                                       const std::string& titulo);

class DialogosQt : public Dialogs {
 public:
  // Modal; the button pressed.
  Respuesta msgBox(const std::string& texto, Botones botones, Icono icono,
                   const std::string& titulo) override;
  // Modal; the text typed, or "" when cancelled.
  std::string inputBox(const std::string& pregunta, const std::string& titulo,
                       const std::string& defecto) override;
};

}  // namespace orva::qt
