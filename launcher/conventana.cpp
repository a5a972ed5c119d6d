// The launcher with its window and its icon in the notification area.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QSocketNotifier>

#include "common/monthlylog.h"
#include "dialbox/icaller.h"
#include "launcher/programa.h"
#include "launcher/vigilancia.h"
#include "launcher/vistaqt.h"
#include "platform/paths.h"

namespace orva::launcher {

// ---- The program with its window ----

Salida ejecutarConVentana(int argc, char** argv, ProcesoLanzador& lanzador) {
  // SIGTERM (a service being stopped) and SIGINT end the program like "Salir": blocked
  // before Qt starts its threads, and read from a descriptor in the event loop.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
  int fdSenales = signalfd(-1, &senales, SFD_CLOEXEC | SFD_NONBLOCK);

  // A display named in the environment may be gone (a session that has ended), and Qt
  // aborts when it cannot reach it. Unless a platform was chosen explicitly, fall back to
  // none: the program then runs without window or icon, like without a display.
  const char* elegida = std::getenv("QT_QPA_PLATFORM");
  bool conRespaldo = elegida == nullptr || *elegida == '\0';
  if (conRespaldo) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM",
           wayland != nullptr && *wayland != '\0' ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
  }
  QApplication app(argc, argv);
  if (conRespaldo) unsetenv("QT_QPA_PLATFORM");  // not for the programs it starts
  bool sinPantalla = conRespaldo && QGuiApplication::platformName() == "offscreen";
  // The form lives hidden; only "Salir" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QtAnfitrion anfitrion;
  QtAreaNotificacion area;
  dialbox::registrarICaller(std::make_shared<QtDialogos>());
  principal form(anfitrion, lanzador, area, paths::installDir());
  area.conectar(&form.TrayArea1);
  Vigilancia vigia(form, [](std::string_view m) {
    appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo, m);
  });
  VistaPrincipal vista(form, [&] {
    lanzador.recoger();
    vigia.actualizar();
    if (vista.RevisionC->interval() != form.RevisionCInterval)
      vista.RevisionC->setInterval(form.RevisionCInterval);
  });
  vista.conArea(&area);
  // The icon the daily part hid comes back once the updater it started has ended.
  lanzador.alTerminar = [&form, &vista](const std::vector<std::string>& a, int) {
    if (esActualizador(a)) form.finActualizador();
    vista.refrescarEstado();
  };
  if (sinPantalla) {
    appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo,
              "Sin pantalla: sin formulario ni ícono, la revisión sigue igual");
  } else if (!area.disponible()) {
    appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo,
              "Sin área de notificación: el ícono no se muestra, la revisión sigue igual");
  }
  std::unique_ptr<QSocketNotifier> aviso;
  if (fdSenales >= 0) {
    aviso = std::make_unique<QSocketNotifier>(fdSenales, QSocketNotifier::Read);
    QObject::connect(aviso.get(), &QSocketNotifier::activated, [&] {
      signalfd_siginfo info;
      while (read(fdSenales, &info, sizeof info) == sizeof info) {
      }
      form.Form_Unload();
    });
  }
  form.iniciar();
  // Watching before the timer starts, so it starts with the interval the watch allows.
  vigia.actualizar();
  std::unique_ptr<QSocketNotifier> llegadas;
  if (vigia.fd() >= 0) {
    llegadas = std::make_unique<QSocketNotifier>(vigia.fd(), QSocketNotifier::Read);
    QObject::connect(llegadas.get(), &QSocketNotifier::activated, [&] {
      if (vigia.atender()) {
        lanzador.recoger();
        vista.refrescarEstado();
        vista.refrescar();
      }
    });
  }
  vista.refrescarEstado();
  vista.refrescar();
  vista.arrancar();
  app.exec();
  llegadas.reset();
  aviso.reset();
  lanzador.alTerminar = nullptr;
  if (fdSenales >= 0) close(fdSenales);
  return Salida::Hecho;
}

}  // namespace orva::launcher
