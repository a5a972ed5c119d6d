/*
 * Wraps files::writeFile and files::createFolders, turning a failed Status into ErrorArchivo with
 * its message and error number.
 */
#include "setupdesk/archivo.h"

namespace orva::setupdesk {

void escribirArchivoSeguro(const std::filesystem::path& destino, std::string_view contenido,
                           mode_t modo) {
  if (files::Status s = files::writeFile(destino, contenido, modo); !s) throw ErrorArchivo(s);
}

void crearCarpeta(const std::filesystem::path& carpeta, mode_t modo) {
  if (files::Status s = files::createFolders(carpeta, modo); !s) throw ErrorArchivo(s);
}

}  // namespace orva::setupdesk
