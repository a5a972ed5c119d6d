// The launcher with its window and its icon in the notification area.
#include <QApplication>

#include "common/monthlylog.h"
#include "dialbox/icaller.h"
#include "launcher/programa.h"
#include "launcher/vistaqt.h"
#include "platform/paths.h"

namespace orva::launcher {

// ---- The program with its window ----

Salida ejecutarConVentana(int argc, char** argv, ProcesoLanzador& lanzador) {
  QApplication app(argc, argv);
  // The form lives hidden; only "Salir" ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QtAnfitrion anfitrion;
  QtAreaNotificacion area;
  dialbox::registrarICaller(std::make_shared<QtDialogos>());
  principal form(anfitrion, lanzador, area, paths::installDir());
  area.conectar(&form.TrayArea1);
  VistaPrincipal vista(form, [&lanzador] { lanzador.recoger(); });
  if (!area.disponible()) {
    appendLog(monthlyLogPath(std::string(kTitulo) + "_Log_"), kTitulo,
              "Sin área de notificación: el ícono no se muestra, la revisión sigue igual");
  }
  form.iniciar();
  vista.refrescar();
  vista.arrancar();
  app.exec();
  return Salida::Hecho;
}

}  // namespace orva::launcher
