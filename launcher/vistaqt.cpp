/*
 * The Qt side of the launcher. QtAnfitrion gives the model pauses, event pumping and exit through
 * Qt's event loop. QtAreaNotificacion carries out notification-record operations on a
 * QSystemTrayIcon and turns its activations back into the message numbers TrayArea::mensaje
 * decodes. VistaPrincipal builds the window, the status pane, the dial-up panel and the timers
 * around a principal model. In each handler the model runs first, then refrescar copies the
 * captions, the slider value and the visibility from the model.
 */
#include "launcher/vistaqt.h"

#include "launcher/estado.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace orva::launcher {

// ---- Host ----

void QtAnfitrion::pausar(std::chrono::milliseconds ms) {
  QEventLoop espera;
  // singleShot takes an int, so the pause is clamped to 2147483647 ms, about 24.8 days.
  QTimer::singleShot(static_cast<int>(std::min<long long>(ms.count(), 2147483647)), &espera,
                     &QEventLoop::quit);
  // The nested loop keeps timers and events running while the model waits.
  espera.exec();
}

void QtAnfitrion::doEvents() { QCoreApplication::processEvents(); }

// Leaves the main loop and every pause still waiting inside the tick.
void QtAnfitrion::terminar() { QCoreApplication::exit(0); }

// ---- Notification area ----

QtAreaNotificacion::QtAreaNotificacion() {
  QObject::connect(&icono_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason m) { activado(m); });
}

bool QtAreaNotificacion::disponible() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtAreaNotificacion::registrarImagen(const std::shared_ptr<const Imagen>& imagen) {
  // A handle registered again replaces its earlier file.
  imagenes_[imagen->handle] = QString::fromStdString(imagen->archivo);
}

QIcon QtAreaNotificacion::dibujo(std::uint32_t handle) const {
  auto it = imagenes_.find(handle);
  // An unknown handle or an empty file name falls through to the drawn icon.
  if (it != imagenes_.end() && !it->second.isEmpty()) return QIcon(it->second);
  // The program's own icon: a green disc with an "O".
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(QColor(0, 128, 96));
  g.setPen(Qt::NoPen);
  g.drawEllipse(1, 1, 30, 30);
  g.setPen(Qt::white);
  QFont f = g.font();
  f.setBold(true);
  f.setPixelSize(20);
  g.setFont(f);
  g.drawText(p.rect(), Qt::AlignCenter, "O");
  return QIcon(p);
}

bool QtAreaNotificacion::Shell_NotifyIcon(std::uint32_t operacion, const NOTIFYICONDATA& datos) {
  // Without a system tray, every operation returns false, so the model sees the same result as
  // with no display.
  if (!disponible()) return false;
  switch (operacion) {
    case NIM_ADD:
      // NIM_ADD sets the icon and the tooltip together; a flag that is not set clears that part.
      icono_.setIcon((datos.uFlags & NIF_ICON) ? dibujo(datos.hIcon) : QIcon());
      icono_.setToolTip((datos.uFlags & NIF_TIP) ? QString::fromStdString(datos.tip()) : QString());
      icono_.show();
      return true;
    case NIM_MODIFY:
      // Modify and delete fail while the icon is hidden. This is how a tooltip sent before the
      // icon is shown gets refused.
      if (!icono_.isVisible()) return false;
      if (datos.uFlags & NIF_ICON) icono_.setIcon(dibujo(datos.hIcon));
      if (datos.uFlags & NIF_TIP) icono_.setToolTip(QString::fromStdString(datos.tip()));
      return true;
    case NIM_DELETE:
      if (!icono_.isVisible()) return false;
      icono_.hide();
      return true;
    default: return false;
  }
}

void QtAreaNotificacion::activado(QSystemTrayIcon::ActivationReason motivo) {
  // Activations are dropped until a control has been connected.
  if (control_ == nullptr) return;
  switch (motivo) {
    // Qt reports a whole click as one activation, so it is replayed as the down/up pair the
    // control decodes. Trigger sends the left button and Context the right, and the model decides
    // what each one does.
    case QSystemTrayIcon::Trigger:
      control_->mensaje(513);
      control_->mensaje(514);
      break;
    case QSystemTrayIcon::DoubleClick: control_->mensaje(515); break;
    case QSystemTrayIcon::Context:
      control_->mensaje(516);
      control_->mensaje(517);
      break;
    default: break;
  }
}

// ---- The form ----

VistaPrincipal::VistaPrincipal(principal& modelo, std::function<void()> trasRevision)
    : modelo_(modelo), trasRevision_(std::move(trasRevision)) {
  setObjectName("principal");
  formulario = new QWidget(this);
  formulario->setObjectName("formulario");
  lblVersion = new QLabel(formulario);
  lblVersion->setObjectName("lblVersion");
  Slider1 = new QSlider(Qt::Horizontal, formulario);
  Slider1->setObjectName("Slider1");
  // The slider is disabled because only the model's timerbarra tick moves it.
  Slider1->setRange(0, principal::kSliderMax);
  Slider1->setEnabled(false);
  cmdOcultar = new QPushButton(formulario);
  cmdOcultar->setObjectName("cmdOcultar");
  Cerrar = new QPushButton(formulario);
  Cerrar->setObjectName("Cerrar");
  auto* botones = new QHBoxLayout;
  botones->addWidget(cmdOcultar);
  botones->addWidget(Cerrar);
  auto* caja = new QVBoxLayout(formulario);
  caja->addWidget(lblVersion);
  caja->addWidget(Slider1);
  caja->addLayout(botones);
  // The form's size in twips, divided by kTwipsPorPixel; the view test expects 285 by 116 pixels.
  formulario->setFixedSize(principal::kAnchoTwips / kTwipsPorPixel,
                           principal::kAltoTwips / kTwipsPorPixel);

  // Below the form, what --status shows.
  txtEstado = new QPlainTextEdit(this);
  txtEstado->setObjectName("txtEstado");
  txtEstado->setReadOnly(true);
  txtEstado->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono("Monospace");
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPointSize(8);
  txtEstado->setFont(mono);
  auto* todo = new QVBoxLayout(this);
  todo->setContentsMargins(0, 0, 0, 0);
  todo->addWidget(formulario, 0, Qt::AlignLeft);
  todo->addWidget(txtEstado, 1);
  setFixedSize(kAnchoConEstado, principal::kAltoTwips / kTwipsPorPixel + kAltoEstado);

  // The dial-up caller's panel: two pictures blinking in turn beside its message.
  cartel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  cartel->setObjectName("Cartel");
  cartel->setWindowTitle("ORVA");
  imgCartel = new QLabel(cartel);
  lblCartel = new QLabel(cartel);
  lblCartel->setObjectName("ctlMsg");
  auto* filaCartel = new QHBoxLayout(cartel);
  filaCartel->addWidget(imgCartel);
  filaCartel->addWidget(lblCartel, 1);
  cartel->setFixedSize(dialbox::PanelCartel::kAnchoMinimo / kTwipsPorPixel,
                       dialbox::PanelCartel::kAltoMinimo / kTwipsPorPixel);
  timerCartel = new QTimer(this);
  // Each timeout advances the view's own copy panel_ and redraws it; this is what makes the
  // picture blink.
  connect(timerCartel, &QTimer::timeout, this, [this] {
    panel_.tick();
    mostrarCartel(panel_);
  });
  // The model reports panel changes through this hook. The destructor clears it, so the model
  // stops calling a view that is gone.
  modelo_.alCartel = [this](const dialbox::PanelCartel& p) { mostrarCartel(p); };

  RevisionC = new QTimer(this);
  timerbarra = new QTimer(this);
  connect(cmdOcultar, &QPushButton::clicked, this, [this] {
    modelo_.cmdOcultar_Click();
    refrescar();
  });
  connect(Cerrar, &QPushButton::clicked, this, [this] {
    modelo_.Cerrar_Click();
    refrescar();
  });
  connect(timerbarra, &QTimer::timeout, this, [this] {
    modelo_.timerbarra_Timer();
    Slider1->setValue(modelo_.Slider1);
  });
  // After each tick, the caller's hook runs first, then the status pane, the tooltip and the
  // window are refreshed.
  connect(RevisionC, &QTimer::timeout, this, [this] {
    modelo_.RevisionC_Timer();
    if (trasRevision_) trasRevision_();
    refrescarEstado();
    refrescar();
  });
  // Restoring from the icon: the model decides, the view follows.
  auto mouseUp = modelo_.TrayArea1.MouseUp;
  modelo_.TrayArea1.MouseUp = [this, mouseUp](std::int16_t b) {
    if (mouseUp) mouseUp(b);
    refrescar();
  };
  auto dbl = modelo_.TrayArea1.DblClick;
  modelo_.TrayArea1.DblClick = [this, dbl] {
    if (dbl) dbl();
    refrescar();
  };
  refrescar();
}

void VistaPrincipal::refrescar() {
  setWindowTitle(QString::fromStdString(modelo_.Caption));
  lblVersion->setText(QString::fromStdString(modelo_.lblVersion));
  cmdOcultar->setText(QString::fromStdString(modelo_.cmdOcultarCaption));
  Cerrar->setText(QString::fromStdString(modelo_.CerrarCaption));
  Slider1->setValue(modelo_.Slider1);
  // A visible model is shown either minimized or normal and brought to the front; otherwise the
  // window is hidden.
  if (modelo_.Visible) {
    if (modelo_.WindowState == EstadoVentana::Minimizado) {
      showMinimized();
    } else {
      showNormal();
      raise();
      activateWindow();
    }
  } else {
    hide();
  }
}

VistaPrincipal::~VistaPrincipal() {
  modelo_.alCartel = nullptr;
  delete cartel;
}

void VistaPrincipal::refrescarEstado() {
  Estado e = leerEstado(modelo_.directorio());
  txtEstado->setPlainText(QString::fromStdString(textoEstado(e)));
  // TrayArea::ToolTip sends the summary as a modify, so the tip updates only while the icon is
  // shown.
  modelo_.TrayArea1.ToolTip(resumenEstado(e));
}

void VistaPrincipal::mostrarCartel(const dialbox::PanelCartel& panel) {
  // The check runs before panel_ is overwritten, so the balloon appears once per new message and
  // not on every blink.
  const bool nuevoMensaje = panel.mostrado() && panel.ctlMsg.texto != panel_.ctlMsg.texto;
  panel_ = panel;
  if (!panel.mostrado()) {
    timerCartel->stop();
    cartel->hide();
    return;
  }
  lblCartel->setText(QString::fromStdString(panel.ctlMsg.texto));
  // A filled circle when the first CuadroEspera entry is visible, a hollow one otherwise.
  imgCartel->setText(panel.CuadroEspera[0].visible ? QString::fromUtf8("\u25CF")
                                                   : QString::fromUtf8("\u25CB"));
  if (panel.timer.habilitado) {
    // The timer restarts only when its interval changed or it has stopped. Each blink calls back
    // here, so this leaves a running timer's period as it is.
    if (timerCartel->interval() != panel.timer.intervaloMs || !timerCartel->isActive())
      timerCartel->start(panel.timer.intervaloMs);
  } else {
    timerCartel->stop();
  }
  cartel->show();
  // The balloon needs a connected area, a visible icon and a message that is not empty.
  if (nuevoMensaje && area_ != nullptr && area_->icono().isVisible() && !panel.ctlMsg.texto.empty())
    area_->icono().showMessage("ORVA", QString::fromStdString(panel.ctlMsg.texto),
                               QSystemTrayIcon::Information, 5000);
}

void VistaPrincipal::arrancar() {
  RevisionC->start(modelo_.RevisionCInterval);
  timerbarra->start(principal::kIntervaloBarra);
}

void VistaPrincipal::closeEvent(QCloseEvent* e) {
  // Closing the window unloads the model, and the view test expects that to end the program.
  modelo_.Form_Unload();
  e->accept();
}

void VistaPrincipal::resizeEvent(QResizeEvent* e) {
  // The model handles the resize before Qt's default handling.
  modelo_.Form_Resize();
  QWidget::resizeEvent(e);
}

}  // namespace orva::launcher
