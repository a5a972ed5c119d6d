// The proxy settings form in Qt. Every decision is the form model's; the view shows its
// state and forwards each event to one model method.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "relayset/confproxy.h"

namespace orva::relayset {

class VistaConfProxy : public QDialog {
 public:
  explicit VistaConfProxy(confProxy& modelo);
  // Copies the model's state into the widgets (and closes the window once the model ends).
  void refrescar();

  QCheckBox* chkProxy;
  QLabel* Label1;
  QLineEdit* txtConfProxy;
  QLabel* Label2;
  QLineEdit* txtUsuario;
  QLabel* Label3;
  QLineEdit* txtPassword;
  QLabel* lblAviso;
  QPushButton* cmdSalirYGuardar;
  QPushButton* cmdSalir;

 protected:
  // Escape and the window's close box: "Salir".
  void reject() override;

 private:
  confProxy& modelo_;
};

}  // namespace orva::relayset
