// The program with its windows: the password prompt first, then the configuration form;
// the sub-forms open modally over it.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "common/registry.h"
#include "conexiones/conectar.h"
#include "platform/paths.h"
#include "setupdesk/vistaqt.h"

namespace orva::setupdesk {

// The prompt's model gets this host as its own, so its handlers can call terminar,
// mostrarConfigurador and esperar. The configuration form does not exist until mostrarConfigurador
// runs.
QtAnfitrion::QtAnfitrion(const Almacen& almacen, const ClaveAcceso& clave, Dialogs& cajas)
    : almacen_(almacen), cajas_(cajas) {
  dialog_ = std::make_unique<Dialog>(almacen, clave, cajas, *this);
  vistaDialog_ = std::make_unique<VistaDialog>(*dialog_);
}

QtAnfitrion::~QtAnfitrion() = default;

bool QtAnfitrion::iniciar() {
  dialog_->Form_Load();
  // Form_Load may end the program through terminar before the event loop runs; then nothing is
  // shown and false tells the caller to stop.
  if (terminado_) return false;
  vistaDialog_->refrescar();
  vistaDialog_->show();
  return true;
}

void QtAnfitrion::mostrarConfigurador() {
  // A new model and view replace any earlier ones. The view is built before Form_Load, which may
  // call terminar, and then nothing is shown.
  config_ = std::make_unique<configurador>(almacen_, cajas_, *this, paths::stateDir());
  vistaConfig_ = std::make_unique<VistaConfigurador>(*config_);
  config_->Form_Load();
  if (terminado_) return;
  vistaConfig_->refrescar();
  vistaConfig_->show();
}

void QtAnfitrion::abrir(configServiciosFarmacia& formulario) {
  // The view lives on the stack over the configuration window and blocks in exec() until its
  // refrescar calls done(0) when the model is no longer visible.
  VistaServicios vista(formulario);
  vista.setParent(vistaConfig_.get(), Qt::Dialog);
  vista.refrescar();
  vista.exec();
}

void QtAnfitrion::abrir(Prestadores& formulario) {
  VistaPrestadores vista(formulario);
  vista.setParent(vistaConfig_.get(), Qt::Dialog);
  vista.refrescar();
  vista.exec();
}

void QtAnfitrion::terminar(Salida salida) {
  salida_ = salida;
  terminado_ = true;
  // The exit code is the Salida value. exit only ends a loop that is already running, which is why
  // iniciar checks terminado_ as well.
  QCoreApplication::exit(static_cast<int>(salida));
}

void QtAnfitrion::esperar(std::chrono::seconds tiempo) {
  vistaDialog_->refrescar();
  // A local event loop keeps the window repainting during the wait while the disabled prompt
  // ignores input.
  vistaDialog_->setEnabled(false);
  QEventLoop espera;
  QTimer::singleShot(std::chrono::milliseconds(tiempo), &espera, &QEventLoop::quit);
  espera.exec();
  vistaDialog_->setEnabled(true);
}

Salida ejecutarConVentanas(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the forms end the program, not their windows
  Almacen almacen(bufferRegistro::setupdesk);
  ClaveAcceso clave(almacen);
  auto cajas = std::make_shared<QtDialogos>();
  // The phone-book entries come from the connection control, created by name.
  conexiones::registrarComponente(cajas);
  QtAnfitrion anfitrion(almacen, clave, *cajas);
  // A program ended during start-up returns without entering the event loop.
  if (!anfitrion.iniciar()) return anfitrion.salida();
  app.exec();
  return anfitrion.salida();
}

}  // namespace orva::setupdesk
