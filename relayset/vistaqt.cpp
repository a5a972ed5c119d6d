/*
 * Builds the Qt dialog over a confProxy model held by reference. Each click or edit is passed to
 * the matching model handler, and refrescar copies the whole model back into the widgets, so the
 * model holds all state. The dialog closes itself once the model reports terminado. Escape and
 * closing the window take the same path as "Salir", so nothing is written.
 */
#include "relayset/vistaqt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orva::relayset {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

VistaConfProxy::VistaConfProxy(confProxy& modelo) : modelo_(modelo) {
  setObjectName("confProxy");
  chkProxy = new QCheckBox(this);
  Label1 = new QLabel(this);
  txtConfProxy = new QLineEdit(this);
  Label2 = new QLabel(this);
  txtUsuario = new QLineEdit(this);
  Label3 = new QLabel(this);
  txtPassword = new QLineEdit(this);
  txtPassword->setEchoMode(QLineEdit::Password);
  lblAviso = new QLabel(this);
  lblAviso->setWordWrap(true);
  lblAviso->setStyleSheet("color: #a00000;");
  cmdSalirYGuardar = new QPushButton(this);
  cmdSalir = new QPushButton(this);
  cmdSalirYGuardar->setDefault(true);
  for (QLineEdit* w : {txtConfProxy, txtUsuario, txtPassword}) w->setMinimumWidth(240);

  auto* campos = new QGridLayout;
  campos->addWidget(chkProxy, 0, 1);
  campos->addWidget(Label1, 1, 0);
  campos->addWidget(txtConfProxy, 1, 1);
  campos->addWidget(Label2, 2, 0);
  campos->addWidget(txtUsuario, 2, 1);
  campos->addWidget(Label3, 3, 0);
  campos->addWidget(txtPassword, 3, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(cmdSalirYGuardar);
  botones->addWidget(cmdSalir);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(campos);
  capa->addWidget(lblAviso);
  capa->addLayout(botones);
  // The fixed-size constraint makes the minimum and maximum sizes equal; the cap on the warning's
  // width makes long warnings wrap instead of widening the window.
  capa->setSizeConstraint(QLayout::SetFixedSize);
  lblAviso->setMaximumWidth(360);

  setTabOrder(chkProxy, txtConfProxy);
  setTabOrder(txtConfProxy, txtUsuario);
  setTabOrder(txtUsuario, txtPassword);
  setTabOrder(txtPassword, cmdSalirYGuardar);
  setTabOrder(cmdSalirYGuardar, cmdSalir);

  connect(chkProxy, &QCheckBox::clicked, this, [this](bool v) {
    modelo_.chkProxy_Click(v);
    refrescar();
  });
  const std::pair<QLineEdit*, Campo> textos[] = {{txtConfProxy, Campo::txtConfProxy},
                                                 {txtUsuario, Campo::txtUsuario},
                                                 {txtPassword, Campo::txtPassword}};
  // textEdited fires only for the user's typing, not for setText, so refrescar's writes do not
  // loop back into Change; typing itself does not call refrescar.
  for (const auto& [w, c] : textos)
    connect(w, &QLineEdit::textEdited, this,
            [this, c = c](const QString& t) { modelo_.Change(c, t.toStdString()); });
  connect(cmdSalirYGuardar, &QPushButton::clicked, this, [this] {
    modelo_.cmdSalirYGuardar_Click();
    refrescar();
  });
  connect(cmdSalir, &QPushButton::clicked, this, [this] {
    modelo_.cmdSalir_Click();
    refrescar();
  });
  refrescar();
}

void VistaConfProxy::refrescar() {
  setWindowTitle(q(modelo_.Caption));
  chkProxy->setText(q(modelo_.chkProxyCaption));
  chkProxy->setChecked(modelo_.chkProxy);
  Label1->setText(q(modelo_.Label1));
  Label2->setText(q(modelo_.Label2));
  Label3->setText(q(modelo_.Label3));
  const std::pair<QLineEdit*, const std::string*> textos[] = {{txtConfProxy, &modelo_.txtConfProxy},
                                                              {txtUsuario, &modelo_.txtUsuario},
                                                              {txtPassword, &modelo_.txtPassword}};
  // Setting only the fields that differ leaves the one being typed in, with its cursor and undo
  // history, untouched.
  for (const auto& [w, t] : textos)
    if (w->text() != q(*t)) w->setText(q(*t));
  txtPassword->setMaxLength(static_cast<int>(modelo_.txtPasswordMaxLength));
  // The style property takes a character code, so '*' is passed as 42.
  txtPassword->setStyleSheet(
      QString("lineedit-password-character: %1;").arg(static_cast<int>(modelo_.PasswordChar)));
  cmdSalirYGuardar->setText(q(modelo_.cmdSalirYGuardarCaption));
  cmdSalir->setText(q(modelo_.cmdSalirCaption));
  lblAviso->setText(q(modelo_.lblAviso));
  lblAviso->setVisible(!modelo_.lblAviso.empty());
  // done(0) ends exec(); the visibility check leaves a dialog that was never shown alone.
  if (modelo_.terminado && isVisible()) done(0);
}

// Escape and the window's close button end here and count as "Salir": nothing is written.
void VistaConfProxy::reject() {
  modelo_.cmdSalir_Click();
  refrescar();
}

}  // namespace orva::relayset
