#include "updater/vistaqt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "common/arranque/arranque.h"

namespace orva::updater {

VistaVerificar::VistaVerificar(Actualizador& modelo) : modelo_(modelo) {
  setWindowTitle("Actualizador");
  setMinimumWidth(360);
  auto* capa = new QVBoxLayout(this);
  cliente_ = new QLabel(this);
  dll_ = new QLabel(this);
  procesar_ = new QLabel(this);
  progreso_ = new QLabel(this);
  barra_ = new QProgressBar(this);
  barra_->setTextVisible(false);
  capa->addWidget(cliente_);
  capa->addWidget(dll_);
  capa->addWidget(procesar_);
  capa->addWidget(barra_);
  capa->addWidget(progreso_);
  // The two waiting pictures, drawn as coloured blocks that take turns.
  auto* fila = new QHBoxLayout();
  for (int i = 0; i < 2; ++i) {
    cuadros_[i] = new QLabel(this);
    cuadros_[i]->setFixedSize(24, 24);
    cuadros_[i]->setStyleSheet(i == 0 ? "background:#2a6" : "background:#26a");
    fila->addWidget(cuadros_[i]);
  }
  fila->addStretch();
  capa->addLayout(fila);
  QObject::connect(&animacion_, &QTimer::timeout, this, [this] {
    if (auto* a = modelo_.archivos(); a != nullptr && a->vista().intervaloTimer > 0) a->tick();
  });
  animacion_.start(500);
  QObject::connect(&refresco_, &QTimer::timeout, this, [this] { refrescar(); });
  refresco_.start(100);
  refrescar();
}

void VistaVerificar::refrescar() {
  cliente_->setText(QString::fromStdString(modelo_.lblVersionCliente));
  dll_->setText(QString::fromStdString(modelo_.lblVersionDll));
  auto* a = modelo_.archivos();
  if (a == nullptr) return;
  Vista v = a->vista();
  procesar_->setText(QString::fromStdString(v.lblProcesar));
  progreso_->setText(QString::fromStdString(v.progreso()));
  barra_->setVisible(!v.item.empty());
  if (v.total > 0) {
    barra_->setRange(0, 1000);
    barra_->setValue(
        static_cast<int>(std::min<std::uint64_t>(v.recibidos, v.total) * 1000 / v.total));
  } else {
    barra_->setRange(0, 0);  // size not known yet: a busy bar
  }
  for (int i = 0; i < 2; ++i) cuadros_[i]->setVisible(v.CuadroEspera[i]);
}

void VistaVerificar::closeEvent(QCloseEvent* e) {
  if (modelo_.Form_Unload())
    e->ignore();
  else
    e->accept();
}

Salida mientrasCorre(VistaVerificar& vista, const std::function<Salida()>& trabajo) {
  Salida resultado = Salida::NoSePudoCorrer;
  std::atomic<bool> listo{false};
  std::thread hilo([&] {
    try {
      resultado = trabajo();
    } catch (...) {
      resultado = Salida::NoSePudoCorrer;
    }
    listo = true;
  });
  vista.show();
  // The window's events run here until the work has ended; looked at from inside the loop,
  // so the end cannot slip by before the loop starts.
  QEventLoop bucle;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, &bucle, [&] {
    if (listo) bucle.quit();
  });
  vigia.start(50);
  bucle.exec();
  hilo.join();
  vista.refrescar();
  return resultado;
}

Salida correrConVentana(Actualizador& modelo, int& argc, char** argv,
                        const std::function<Salida()>& trabajo) {
  // Unattended runs have no display: offscreen instead of aborting, for this process only
  // (the programs the run starts, the launcher, keep their own choice).
  arranque::RespaldoSinPantalla respaldo;
  QApplication app(argc, argv);
  respaldo.restaurar();
  VistaVerificar vista(modelo);
  return mientrasCorre(vista, trabajo);
}

}  // namespace orva::updater
