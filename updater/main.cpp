// actualizador: the updater. No arguments: install what is newer; any argument: only check.
#include "updater/actualizador.h"
#ifdef ACTUALIZADOR_CON_QT
#include "updater/vistaqt.h"
#endif

int main(int argc, char** argv) {
#ifdef ACTUALIZADOR_CON_QT
  return static_cast<int>(orva::updater::ejecutar(argc, argv, [&](orva::updater::Actualizador& m) {
    return orva::updater::mostrarConVentana(m, argc, argv);
  }));
#else
  return static_cast<int>(orva::updater::ejecutar(argc, argv));
#endif
}
