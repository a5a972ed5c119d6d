// actualizador: the updater. No arguments: install what is newer; any argument: only check.
#include "updater/actualizador.h"

int main(int argc, char** argv) {
  return static_cast<int>(orva::updater::ejecutar(argc, argv));
}
