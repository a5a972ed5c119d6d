// The editor's windows in Qt: the main form, the terminal prompt, message boxes and the
// printer. Every decision is the form models'; the views show their state and forward each
// event to one model method.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <array>
#include <map>
#include <memory>

#include "common/qt/dialogos.h"
#include "editor/principal.h"
#include "editor/terminal.h"

namespace orva::editor {

using qt::armarCaja;

// The suite's message boxes; the one input box the editor asks is the Terminal prompt.
class DialogosQt : public qt::DialogosQt {
 public:
  std::string inputBox(const std::string& pregunta, const std::string& titulo,
                       const std::string& defecto) override;
};

// The sheet to the system's default printer, or to a PDF file when one is named.
class ImpresoraQt : public Impresora {
 public:
  explicit ImpresoraQt(std::string archivoPdf = {}) : pdf_(std::move(archivoPdf)) {}
  bool imprimir(const HojaConfiguracion& hoja, std::string& error) override;

 private:
  std::string pdf_;
};

class VistaTerminal : public QDialog {
 public:
  explicit VistaTerminal(Terminal& modelo, QWidget* padre = nullptr);
  void refrescar();
  QLabel* lblPregunta;
  QLineEdit* IngTerminal;
  QPushButton* Ok;
  QPushButton* Cancel;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void reject() override;

 private:
  Terminal& modelo_;
};

class VistaPrincipal : public QDialog {
 public:
  explicit VistaPrincipal(Principal& modelo);
  // Copies the model's state into the widgets (and closes the window once the model ends).
  void refrescar();

  QLabel* lblTitulo;
  QLabel* lblVersion;
  QLineEdit* CobNombre;
  QComboBox* cmbTipoInterface;
  QCheckBox* chkDebug;
  QLineEdit* txtIntervalo;
  QLineEdit* txtTimeOutConection;
  QLineEdit* txtHost;
  QLineEdit* txtPagina;
  QLineEdit* txtPuerto;
  QCheckBox* chkInternet;
  std::array<QRadioButton*, 2> optOpciones;
  std::array<QRadioButton*, 5> conecOpt;
  QLineEdit* txtDirIp;
  QLineEdit* txtPort;
  QComboBox* Unidades;
  QCheckBox* CkLargo;
  QLineEdit* TxtCantidad;
  QPushButton* Directorios;
  QPushButton* Agregar;
  QPushButton* Eliminar;
  QPushButton* cmdSeleccionar;
  QListWidget* Lista;
  QStackedWidget* paginas;  // the terminal list, or the directory frame in its place
  QLabel* lblDir1;
  QListWidget* Dir1;
  QPushButton* cmdAceptar;
  QPushButton* cmdCancelar;
  QPushButton* cmbOk;
  QPushButton* Codexit;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  // Escape and the window's close box: "Exit".
  void reject() override;

 private:
  QLineEdit* campo(Campo c, QWidget* padre);
  // Runs one model handler, then shows the state it left.
  template <class F>
  void tras(F&& f);

  Principal& modelo_;
  std::map<QObject*, Campo> campos_;
};

// The key code a form's KeyPress handler gets for a key event; 0 for keys that type nothing
// (arrows, Tab, Delete), which go to the field as they are.
int codigoTecla(const QKeyEvent& e);

}  // namespace orva::editor
