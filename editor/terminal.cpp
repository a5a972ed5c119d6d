/*
 * Handles the terminal-number prompt: keys are filtered as they are typed, Ok stores a trimmed
 * number of 1 to kLargo digits in Termina and hides the form, and Cancel hides it with Termina
 * empty.
 */
#include "editor/terminal.h"

#include "platform/base/text.h"

namespace orva::editor {

void Terminal::mostrar(const std::string& titulo) {
  Caption = titulo;
  IngTerminal.Text.clear();
  Termina.clear();
  Visible = true;
}

bool Terminal::IngTerminal_KeyPress(int KeyAscii) {
  if (KeyAscii == vbKeyReturn) {
    Ok_Click();
    // Enter never reaches the field.
    return false;
  }
  return KeyAscii == vbKeyBack || (KeyAscii >= '0' && KeyAscii <= '9');
}

void Terminal::Ok_Click() {
  std::string numero = text::trimBlanks(IngTerminal.Text);
  // A number pasted past the key filter counts as none.
  if (numero.empty() || !text::allDigits(numero) || numero.size() > kLargo) {
    dialogos_.msgBox(std::string(textos::msgNumeroTerminal), Botones::OK, Icono::Informacion,
                     Caption);
    return;
  }
  Termina = numero;
  Visible = false;
}

void Terminal::Cancel_Click() {
  Termina.clear();
  Visible = false;
}

}  // namespace orva::editor
