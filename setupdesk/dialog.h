// Dialog: the password prompt, the program's start form. It asks for the access code in
// the language of the installation ("idioma") and lets the configuration form take over
// once the code is right. With no code set yet (a new installation), it asks the operator
// to choose one, typed twice.
#pragma once

#include <string>

#include "common/dialogs.h"
#include "setupdesk/acceso.h"
#include "setupdesk/anfitrion.h"
#include "setupdesk/controles.h"

namespace orva::setupdesk {

class Dialog {
 public:
  Dialog(const Almacen& almacen, const ClaveAcceso& clave, Dialogs& cajas, Anfitrion& anfitrion);

  // ---- The form's state ----
  std::string Caption;
  Etiqueta lblPassword;
  Texto txtPassword;
  // Only while a new code is being chosen.
  bool Eligiendo = false;
  Etiqueta lblConfirmacion;
  Texto txtConfirmacion;
  // Shown while a further attempt must wait.
  Etiqueta lblEspera;
  Boton OKButton, CancelButton;
  bool Visible = false;
  std::string Foco;

  // ---- Event handlers ----
  void Form_Load();
  void OKButton_Click();
  void CancelButton_Click();

  // Attempts that failed in this run; the fourth ends the program.
  int intentosFallidos() const { return fallidos_; }

 private:
  void verificar();
  void elegir();
  void avisar(std::string_view texto, Icono icono);
  void errorAjustes(const std::exception& e);

  const Almacen& almacen_;
  const ClaveAcceso& clave_;
  Dialogs& cajas_;
  Anfitrion& anfitrion_;
  int idioma_ = 0;  // 0 Spanish, 1 English, 2 Portuguese
  int fallidos_ = 0;
};

}  // namespace orva::setupdesk
