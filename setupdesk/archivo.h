// The files the configuration manager must not lose go through the base's safe writer
// (platform/base/files.h): a crash at any point leaves the old file or the whole new one.
// Here its failures become exceptions, which is how the forms handle them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/files.h"

namespace orva::setupdesk {

// A file or folder that could not be read, written or made; what() is the base's message
// naming the file and the reason ("cannot write /x/DATs/prestadores.dat: No space left").
class ErrorArchivo : public std::system_error {
 public:
  explicit ErrorArchivo(const files::Status& s)
      : std::system_error(s.errnum(), std::generic_category()), mensaje_(s.message()) {}
  const char* what() const noexcept override { return mensaje_.c_str(); }

 private:
  std::string mensaje_;
};

// Replaces (or creates) destino with contenido, with permissions modo. Throws ErrorArchivo
// when any step fails; the target is then untouched and no temporary file is left behind.
void escribirArchivoSeguro(const std::filesystem::path& destino, std::string_view contenido,
                           mode_t modo);

// Creates carpeta (and missing parents) with permissions modo when it does not exist.
// Throws ErrorArchivo.
void crearCarpeta(const std::filesystem::path& carpeta, mode_t modo);

}  // namespace orva::setupdesk
