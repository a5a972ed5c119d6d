// The Qt side of the launcher: the form's window, the icon in the notification area, the
// host that lets events run during the tick's pauses, and message boxes. Every decision
// is the form model's; the view forwards events and shows the model's state.
#pragma once

#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "common/qt/dialogos.h"
#include "dialbox/cartel.h"
#include "launcher/principal.h"

namespace orva::launcher {

class QtAnfitrion : public Anfitrion {
 public:
  void pausar(std::chrono::milliseconds ms) override;
  void doEvents() override;
  void terminar() override;
};

// QSystemTrayIcon behind TrayArea. Where the platform has no notification area the icon
// is simply not shown.
class QtAreaNotificacion : public QObject, public AreaNotificacion {
 public:
  QtAreaNotificacion();
  void conectar(TrayArea* control) { control_ = control; }
  bool Shell_NotifyIcon(std::uint32_t operacion, const NOTIFYICONDATA& datos) override;
  void registrarImagen(const std::shared_ptr<const Imagen>& imagen) override;
  bool disponible() const;
  QSystemTrayIcon& icono() { return icono_; }
  // The platform's clicks as the message numbers TrayArea reads.
  void activado(QSystemTrayIcon::ActivationReason motivo);

 private:
  QIcon dibujo(std::uint32_t handle) const;
  QSystemTrayIcon icono_;
  TrayArea* control_ = nullptr;
  std::map<std::uint32_t, QString> imagenes_;
};

// The suite's message and input boxes.
using QtDialogos = qt::DialogosQt;

class VistaPrincipal : public QWidget {
 public:
  // trasRevision runs after every revision tick (the program collects ended children).
  explicit VistaPrincipal(principal& modelo, std::function<void()> trasRevision = {});
  ~VistaPrincipal() override;
  // Copies the model's state into the widgets.
  void refrescar();
  // Starts the revision timer (with the interval the form load read) and the slider timer.
  void arrancar();
  // Reads the installation's status again into the status panel and the icon's tooltip.
  void refrescarEstado();
  // The dial-up caller's message panel: its window while it is shown, and its message as a
  // tray message when it changes.
  void mostrarCartel(const dialbox::PanelCartel& panel);
  // Where tray messages go (none: only the panel's window).
  void conArea(QtAreaNotificacion* area) { area_ = area; }

  QWidget* formulario;  // the form's own controls, at its fixed size
  QLabel* lblVersion;
  QSlider* Slider1;
  QPushButton* cmdOcultar;
  QPushButton* Cerrar;
  QTimer* RevisionC;
  QTimer* timerbarra;
  QPlainTextEdit* txtEstado;  // launcher --status, read again after every tick
  QWidget* cartel;            // the dial-up caller's panel, a window of its own
  QLabel* lblCartel;
  QLabel* imgCartel;  // the blinking picture
  QTimer* timerCartel;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  principal& modelo_;
  std::function<void()> trasRevision_;
  QtAreaNotificacion* area_ = nullptr;
  dialbox::PanelCartel panel_;
};

// Twips of the form's fixed size to pixels.
inline constexpr int kTwipsPorPixel = 15;
// The window: the form, and the status below it.
inline constexpr int kAnchoConEstado = 640;
inline constexpr int kAltoEstado = 380;

}  // namespace orva::launcher
