// The Qt side of the configuration manager: one window per form, message boxes, and the
// host that opens the forms. Every decision is the form model's: a view copies what was
// typed into its model, calls the one handler of the event, and shows the model again.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>

#include "common/qt/dialogos.h"
#include "setupdesk/configurador.h"
#include "setupdesk/dialog.h"
#include "setupdesk/prestadores.h"

namespace orva::setupdesk {

// The suite's message and input boxes.
using QtDialogos = qt::DialogosQt;

// What every form's window shares: the model's focus request, and keys passed through a
// key-press handler of the model.
class VistaBase : public QDialog {
 public:
  // Copies the widgets' text into the model, and the model's state into the widgets.
  virtual void tomar() = 0;
  virtual void refrescar() = 0;
  // Runs one handler of the model between tomar() and refrescar().
  void evento(const std::function<void()>& manejador);

 protected:
  // Keys typed into campo go through filtro (the model's KeyPress): 0 drops them.
  void filtrarTeclas(QWidget* campo, std::function<int(int)> filtro);
  // Runs alSalir when campo loses the focus.
  void alPerderFoco(QWidget* campo, std::function<void()> alSalir);
  void enfocar(std::string& foco);
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  std::vector<std::pair<QObject*, std::function<int(int)>>> filtros_;
  std::vector<std::pair<QObject*, std::function<void()>>> focos_;
  bool enEvento_ = false;
};

class VistaDialog : public VistaBase {
 public:
  explicit VistaDialog(Dialog& modelo);
  void tomar() override;
  void refrescar() override;

  QLabel* lblPassword;
  QLineEdit* txtPassword;
  QLabel* lblConfirmacion;
  QLineEdit* txtConfirmacion;
  QLabel* lblEspera;
  QPushButton* OKButton;
  QPushButton* CancelButton;

 protected:
  void reject() override;

 private:
  Dialog& modelo_;
};

class VistaConfigurador : public VistaBase {
 public:
  explicit VistaConfigurador(configurador& modelo);
  void tomar() override;
  void refrescar() override;

  QMenuBar* barra;
  QAction* menuPrestador;
  QLabel* lblVersion;
  QGroupBox *frmAplicacion, *frmIdioma, *frmDireccion, *frmConexion, *frmTerminal, *frmImpresion,
      *frmTiempos, *frmServicios;
  std::array<QRadioButton*, 3> aplicacion;
  std::array<QRadioButton*, 3> optIdioma;
  std::array<QRadioButton*, 2> optDireccion;
  QLabel* ldlDirDefault;
  QLineEdit* txtDireccion;
  std::array<QRadioButton*, 5> tipoConexion;
  QComboBox* cboInternet;
  QLabel *lblLineaExt, *lblZona;
  QLineEdit* txtExterna;
  QComboBox* cboZona;
  QCheckBox* chkColgar;
  QLabel *lblTerminal, *lblPassword;
  QLineEdit *txtTerminal, *txtPassword;
  QRadioButton *OpTicket, *OpImpresora;
  QCheckBox* ChImpresion;
  QLabel *lblTimeout, *lblTimeOutIsp;
  QLineEdit *txtTimeOut, *TimeOut;
  std::array<QCheckBox*, 2> cbSerfFarma;
  QPushButton *cmdConfigBenSoc, *cmdConfigLabo;
  QPushButton *Guardar, *Salir;

 protected:
  void reject() override;

 private:
  configurador& modelo_;
};

class VistaServicios : public VistaBase {
 public:
  explicit VistaServicios(configServiciosFarmacia& modelo);
  void tomar() override;
  void refrescar() override;

  QLabel *lblHost, *lblPagina;
  QLineEdit *txtHost, *txtPagina;
  QPushButton *cmdAceptar, *cmdCancelar;

 protected:
  void reject() override;

 private:
  configServiciosFarmacia& modelo_;
};

class VistaPrestadores : public VistaBase {
 public:
  explicit VistaPrestadores(Prestadores& modelo);
  void tomar() override;
  void refrescar() override;

  QGroupBox *fraPrestador, *fraPrepagas, *fraFiltro;
  QLabel *lblNumeroOrva, *lblDescripcion;
  QLineEdit* txtNumeroOrva;
  QComboBox* cmdDescripcion;
  QPushButton *cmdAgregar, *cmdmodifPrestador, *cmdeliminarPrestador;
  QListWidget *lstFinanciadores, *lstAgregados;
  QLabel *lblAgregados, *lblProvincia, *lblCodigoPrepaga, *lblFiltro;
  QComboBox* cmbProvincia;
  QLineEdit* txtCodigoPrepaga;
  QPushButton *cmdAgregarPre, *cmdSacarPre;
  QTreeWidget* treTransac;
  QPushButton *cmdGuardar, *limpiarCampos, *cmdSalir;

 protected:
  void reject() override;

 private:
  Prestadores& modelo_;
};

// The host of the forms in the Qt program: each form in its window, the sub-forms modal.
class QtAnfitrion : public Anfitrion {
 public:
  QtAnfitrion(const Almacen& almacen, const ClaveAcceso& clave, Dialogs& cajas);
  ~QtAnfitrion() override;

  // Loads the password prompt and shows it; false when it ended the program at once.
  bool iniciar();
  Salida salida() const { return salida_; }

  void mostrarConfigurador() override;
  void abrir(configServiciosFarmacia& formulario) override;
  void abrir(Prestadores& formulario) override;
  void terminar(Salida salida) override;
  void esperar(std::chrono::seconds tiempo) override;

  Dialog& dialog() { return *dialog_; }
  VistaDialog* vistaDialog() { return vistaDialog_.get(); }
  configurador* config() { return config_.get(); }
  VistaConfigurador* vistaConfigurador() { return vistaConfig_.get(); }

 private:
  const Almacen& almacen_;
  Dialogs& cajas_;
  std::unique_ptr<Dialog> dialog_;
  std::unique_ptr<VistaDialog> vistaDialog_;
  std::unique_ptr<configurador> config_;
  std::unique_ptr<VistaConfigurador> vistaConfig_;
  Salida salida_ = Salida::Hecho;
  bool terminado_ = false;
};

// The program with its windows (passed to ejecutar by main).
Salida ejecutarConVentanas(int argc, char** argv);

}  // namespace orva::setupdesk
