// The Qt side of the updater: the window of the form `verificar`. Every decision is the
// model's; the view shows its labels, the item being downloaded with its progress, and the
// download control's waiting pictures, drives the control's timer and refuses to be closed.
// The run itself goes on another thread, so the window answers while a download lasts.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <functional>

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
  const QLabel& progreso() const { return *progreso_; }
  const QProgressBar& barra() const { return *barra_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  Actualizador& modelo_;
  QLabel *cliente_, *dll_, *procesar_, *progreso_;
  QProgressBar* barra_;
  QLabel* cuadros_[2];
  QTimer animacion_, refresco_;
};

// Runs trabajo on a thread of its own while this thread keeps the window's events going;
// returns trabajo's result once it has ended. A QApplication must exist.
Salida mientrasCorre(VistaVerificar& vista, const std::function<Salida()>& trabajo);

// The hook for ejecutar(): a QApplication (offscreen when no display can be reached) and the
// window, shown while trabajo runs.
Salida correrConVentana(Actualizador& modelo, int& argc, char** argv,
                        const std::function<Salida()>& trabajo);

}  // namespace orva::updater
