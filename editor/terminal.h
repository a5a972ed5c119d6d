// Terminal: the modal prompt for one terminal number (up to 6 digits). The main form shows
// it through the Dialogs port's input box; the editor's view answers that box with this
// form, so its checks hold whoever shows it.
#pragma once

#include <string>

#include "common/dialogs.h"
#include "editor/controles.h"
#include "editor/textos.h"

namespace orva::editor {

class Terminal {
 public:
  explicit Terminal(Dialogs& dialogos) : dialogos_(dialogos) {}

  static constexpr std::size_t kLargo = 6;

  std::string Caption{textos::kTerminalCaption};
  std::string lblPregunta{textos::kTerminalPregunta};
  Texto IngTerminal{"", true, kLargo};
  Boton Ok{std::string(textos::kTerminalOk)};
  Boton Cancel{std::string(textos::kTerminalCancel)};
  bool Visible = false;
  // The number entered; "" when cancelled.
  std::string Termina;

  // Shown anew for one terminal, with the caption the caller gives ("Ingrese Terminal 2").
  void mostrar(const std::string& titulo);

  // Digits and Backspace go into the field; Enter is "Ok"; every other key is dropped.
  bool IngTerminal_KeyPress(int KeyAscii);
  void IngTerminal_Change(const std::string& texto) { IngTerminal.Text = texto; }
  void Ok_Click();
  void Cancel_Click();

 private:
  Dialogs& dialogos_;
};

}  // namespace orva::editor
