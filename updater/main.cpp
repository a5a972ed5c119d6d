// actualizador: the updater. No arguments: install what is newer; any argument: only check;
// --help, --version: say so and end. The exit code is a Salida (updater/actualizador.h).
#include "updater/actualizador.h"
#ifdef ACTUALIZADOR_CON_QT
#include "updater/vistaqt.h"
#endif

int main(int argc, char** argv) {
#ifdef ACTUALIZADOR_CON_QT
  return static_cast<int>(orva::updater::ejecutar(
      argc, argv,
      [&](orva::updater::Actualizador& m, const std::function<orva::updater::Salida()>& t) {
        return orva::updater::correrConVentana(m, argc, argv, t);
      }));
#else
  return static_cast<int>(orva::updater::ejecutar(argc, argv));
#endif
}
