/*
 * Shows the Dialogs port's boxes with Qt. botonesDe maps each Botones set to its buttons in
 * display order, each with a Spanish caption and the Respuesta it stands for. armarCaja builds the
 * box from that list, and msgBox runs it modally, turning the standard button that exec returns
 * back into a Respuesta through the same list.
 */
#include "common/qt/dialogos.h"

#include <QInputDialog>
#include <QPushButton>
#include <map>
#include <vector>

namespace orva::qt {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

using B = QMessageBox::StandardButton;

struct Boton {
  B boton;
  const char* texto;
  Respuesta respuesta;
};

constexpr Boton kAceptar{B::Ok, "Aceptar", Respuesta::OK};
constexpr Boton kCancelar{B::Cancel, "Cancelar", Respuesta::Cancel};
constexpr Boton kAnular{B::Abort, "Anular", Respuesta::Abort};
constexpr Boton kReintentar{B::Retry, "Reintentar", Respuesta::Retry};
constexpr Boton kOmitir{B::Ignore, "Omitir", Respuesta::Ignore};
constexpr Boton kSi{B::Yes, "Sí", Respuesta::Yes};
constexpr Boton kNo{B::No, "No", Respuesta::No};

// Each set's buttons in the order they stand.
const std::vector<Boton>& botonesDe(Botones botones) {
  // Built once, on first use. Every Botones value has a non-empty list, which armarCaja's front()
  // and back() rely on; at() throws std::out_of_range for any other value.
  static const std::map<Botones, std::vector<Boton>> tabla{
      {Botones::OK, {kAceptar}},
      {Botones::OKCancel, {kAceptar, kCancelar}},
      {Botones::AbortRetryIgnore, {kAnular, kReintentar, kOmitir}},
      {Botones::YesNoCancel, {kSi, kNo, kCancelar}},
      {Botones::YesNo, {kSi, kNo}},
      {Botones::RetryCancel, {kReintentar, kCancelar}},
  };
  return tabla.at(botones);
}

}  // namespace

std::unique_ptr<QMessageBox> armarCaja(const std::string& texto, Botones botones, Icono icono,
                                       const std::string& titulo) {
  auto caja = std::make_unique<QMessageBox>();
  caja->setWindowTitle(q(titulo));
  caja->setText(q(texto));
  switch (icono) {
    case Icono::Critico: caja->setIcon(QMessageBox::Critical); break;
    case Icono::Pregunta: caja->setIcon(QMessageBox::Question); break;
    case Icono::Exclamacion: caja->setIcon(QMessageBox::Warning); break;
    case Icono::Informacion: caja->setIcon(QMessageBox::Information); break;
    case Icono::Ninguno: break;
  }
  const auto& lista = botonesDe(botones);
  // addButton with a standard button returns the new push button, and setting its text replaces
  // the caption Qt would give it in the machine's locale.
  for (const Boton& b : lista) caja->addButton(b.boton)->setText(QString::fromUtf8(b.texto));
  caja->setDefaultButton(lista.front().boton);
  // The escape button is set by widget, so the standard button is looked up in the box first.
  caja->setEscapeButton(caja->button(lista.back().boton));
  return caja;
}

Respuesta DialogosQt::msgBox(const std::string& texto, Botones botones, Icono icono,
                             const std::string& titulo) {
  auto caja = armarCaja(texto, botones, icono, titulo);
  auto elegido = static_cast<B>(caja->exec());
  for (const Boton& b : botonesDe(botones))
    if (b.boton == elegido) return b.respuesta;
  // If exec returns a value that none of the set's buttons has, the answer is the set's first
  // button.
  return primerBoton(botones);
}

std::string DialogosQt::inputBox(const std::string& pregunta, const std::string& titulo,
                                 const std::string& defecto) {
  bool ok = false;
  QString t =
      QInputDialog::getText(nullptr, q(titulo), q(pregunta), QLineEdit::Normal, q(defecto), &ok);
  // ok stays false unless the box was accepted, so a cancel yields "" whatever was typed.
  return ok ? t.toStdString() : std::string();
}

}  // namespace orva::qt
