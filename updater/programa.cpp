#include <string>

#include "common/dialogs.h"
#include "dialbox/icaller.h"
#include "platform/paths.h"
#include "platform/process/process.h"
#include "updater/actualizador.h"
#include "webpost/webpost.h"

namespace orva::updater {

Salida ejecutar(int argc, char** argv, const Mostrar& mostrar) {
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
  std::shared_ptr<void> ventana;
  if (mostrar) ventana = mostrar(act);

  // 4. A fresh connection trace.
  std::error_code ec;
  fs::remove(carpeta / "debug.tmp", ec);

  // 5. No arguments: full run; any argument at all: check only.
  if (argc <= 1)
    act.Command1_Click();
  else
    act.verificaVersiones();
  return Salida::Terminado;
}

}  // namespace orva::updater
