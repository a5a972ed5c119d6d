// The one way the configuration manager writes a file it must not lose: the new content
// goes to a private temporary name beside the target (created exclusively), is flushed to
// disk, renamed over the target and the folder is flushed too. A crash at any point leaves
// either the old file or the new one, never half of one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace orva::setupdesk {

// Replaces (or creates) destino with contenido, with permissions modo. Throws
// std::system_error naming the file when any step fails; the target is then untouched
// and no temporary file is left behind.
void escribirArchivoSeguro(const std::filesystem::path& destino, std::string_view contenido,
                           mode_t modo);

// Creates carpeta (and missing parents) with permissions modo when it does not exist.
// Throws std::system_error naming it.
void crearCarpeta(const std::filesystem::path& carpeta, mode_t modo);

}  // namespace orva::setupdesk
