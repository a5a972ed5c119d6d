// The Qt side of the launcher: the form's window, the icon in the notification area, the
// host that lets events run during the tick's pauses, and message boxes. Every decision
// is the form model's; the view forwards events and shows the model's state.
#pragma once

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "common/qt/dialogos.h"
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
  // Copies the model's state into the widgets.
  void refrescar();
  // Starts the revision timer (with the interval the form load read) and the slider timer.
  void arrancar();

  QLabel* lblVersion;
  QSlider* Slider1;
  QPushButton* cmdOcultar;
  QPushButton* Cerrar;
  QTimer* RevisionC;
  QTimer* timerbarra;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  principal& modelo_;
  std::function<void()> trasRevision_;
};

// Twips of the form's fixed size to pixels.
inline constexpr int kTwipsPorPixel = 15;

}  // namespace orva::launcher
