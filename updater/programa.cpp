#include <cstdio>
#include <string>

#include "common/dialogs.h"
#include "dialbox/icaller.h"
#include "platform/paths.h"
#include "platform/process/process.h"
#include "platform/version/version.h"
#include "updater/actualizador.h"
#include "webpost/webpost.h"

namespace orva::updater {

std::string ayuda() {
  return "Uso: actualizador [--help | --version | ARGUMENTO...]\n"
         "\n"
         "Sin argumentos descarga el manifiesto config.xml del servidor de actualizaciones e\n"
         "instala las aplicaciones, archivos y tablas más nuevos que los registrados.\n"
         "Con cualquier otro argumento solo verifica: registra hayActPendiente si hay algo nuevo.\n"
         "El detalle queda en Log/Actualizador_Log<mes><año>.log.\n"
         "\n"
         "Códigos de salida:\n"
         "  0  la corrida terminó: se instaló todo lo necesario, o la verificación terminó\n"
         "  1  la corrida terminó con ítems que no se pudieron instalar (hayActPendiente = true)\n"
         "  2  no se pudo correr: ajustes ilegibles, dirección que no es https, clavePublica\n"
         "     inválida, sin conexión, manifiesto ausente, mal formado o con firma inválida\n"
         "  3  otro actualizador está corriendo\n";
}

Salida ejecutar(int argc, char** argv, const ConVentana& conVentana) {
  // Questions about the program itself, answered before anything is touched.
  if (argc > 1 && std::string(argv[1]) == "--help") {
    std::fputs(ayuda().c_str(), stdout);
    return Salida::Completa;
  }
  if (argc > 1 && std::string(argv[1]) == "--version") {
    std::fputs(version::texto("actualizador").c_str(), stdout);
    return Salida::Completa;
  }

  // What it creates stays the installation group's.
  paths::shareStateWithGroup();

  // 1. One updater at a time: a second one would work on the same folders.
  auto lock = process::InstanceLock::acquire("actualizador");
  if (!lock) return Salida::OtraInstancia;

  // The components the runs create by name. The updater asks the user nothing.
  dialbox::registrarICaller(std::make_shared<SinDialogos>());
  webpost::registrarComponente();

  // 2. The updater key, named by Actualizador.ini beside the program.
  fs::path carpeta = paths::installDir();
  Actualizador act(carpeta, leerRutaRegistro(carpeta / "Actualizador.ini"));

  // 3. The form, with the command line kept as one text.
  std::string linea;
  for (int i = 1; i < argc; ++i) linea += (i > 1 ? " " : "") + std::string(argv[i]);
  act.Form_Load(linea);

  // 4. A fresh connection trace.
  std::error_code ec;
  fs::remove(paths::layoutOf(carpeta).state / "debug.tmp", ec);

  // 5. No arguments: full run; any argument at all: check only. With a window, the run
  // goes on another thread while the window shows its progress.
  auto trabajo = [&] { return argc <= 1 ? act.Command1_Click() : act.verificaVersiones(); };
  return conVentana ? conVentana(act, trabajo) : trabajo();
}

}  // namespace orva::updater
