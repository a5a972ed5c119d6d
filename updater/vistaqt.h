// The Qt side of the updater: the window of the form `verificar`. Every decision is the
// model's; the view shows its labels and the download control's waiting pictures, drives
// the control's timer and refuses to be closed.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "updater/actualizador.h"

namespace orva::updater {

class VistaVerificar : public QWidget {
 public:
  explicit VistaVerificar(Actualizador& modelo);
  // Shows the model's state as it stands.
  void refrescar();
  const QLabel& cuadro(int i) const { return *cuadros_[i]; }
  const QLabel& versionCliente() const { return *cliente_; }
  const QLabel& versionDll() const { return *dll_; }
  const QLabel& procesar() const { return *procesar_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  Actualizador& modelo_;
  QLabel *cliente_, *dll_, *procesar_;
  QLabel* cuadros_[2];
  QTimer timer_;
};

// The hook for ejecutar(): a QApplication (offscreen when no display can be reached) and the
// window, kept alive for the run; events run wherever the model lets them.
std::shared_ptr<void> mostrarConVentana(Actualizador& modelo, int& argc, char** argv);

}  // namespace orva::updater
