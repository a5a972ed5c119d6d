#include "updater/vistaqt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <cstdlib>
#include <optional>
#include <string>

namespace orva::updater {

VistaVerificar::VistaVerificar(Actualizador& modelo) : modelo_(modelo) {
  setWindowTitle("Actualizador");
  auto* capa = new QVBoxLayout(this);
  cliente_ = new QLabel(this);
  dll_ = new QLabel(this);
  procesar_ = new QLabel(this);
  capa->addWidget(cliente_);
  capa->addWidget(dll_);
  capa->addWidget(procesar_);
  // The two waiting pictures, drawn as coloured blocks that take turns.
  for (int i = 0; i < 2; ++i) {
    cuadros_[i] = new QLabel(this);
    cuadros_[i]->setFixedSize(24, 24);
    cuadros_[i]->setStyleSheet(i == 0 ? "background:#2a6" : "background:#26a");
    capa->addWidget(cuadros_[i]);
  }
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (auto* a = modelo_.archivos(); a != nullptr && a->intervaloTimer > 0) a->tick();
    refrescar();
  });
  timer_.start(500);
  refrescar();
}

void VistaVerificar::refrescar() {
  cliente_->setText(QString::fromStdString(modelo_.lblVersionCliente));
  dll_->setText(QString::fromStdString(modelo_.lblVersionDll));
  if (auto* a = modelo_.archivos()) {
    procesar_->setText(QString::fromStdString(a->lblProcesar));
    for (int i = 0; i < 2; ++i) cuadros_[i]->setVisible(a->CuadroEspera[i]);
  }
}

void VistaVerificar::closeEvent(QCloseEvent* e) {
  if (modelo_.Form_Unload())
    e->ignore();
  else
    e->accept();
}

std::shared_ptr<void> mostrarConVentana(Actualizador& modelo, int& argc, char** argv) {
  // Unattended runs have no display: fall back to offscreen instead of aborting. Only for
  // this process: the programs the run starts (the launcher) keep their own choice.
  const char* antes = std::getenv("QT_QPA_PLATFORM");
  std::optional<std::string> original = antes ? std::optional<std::string>(antes) : std::nullopt;
  if (!original || original->empty()) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    bool hayPantalla = (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
    setenv("QT_QPA_PLATFORM", hayPantalla ? "wayland;xcb;offscreen" : "offscreen", 1);
  }
  struct Ventana {
    QApplication app;
    VistaVerificar vista;
    Ventana(Actualizador& m, int& c, char** v) : app(c, v), vista(m) {}
  };
  auto v = std::make_shared<Ventana>(modelo, argc, argv);
  if (original)
    setenv("QT_QPA_PLATFORM", original->c_str(), 1);
  else
    unsetenv("QT_QPA_PLATFORM");
  v->vista.show();
  modelo.eventos = [p = v.get()] {
    p->vista.refrescar();
    QCoreApplication::processEvents();
  };
  modelo.doEvents();
  return v;
}

}  // namespace orva::updater
