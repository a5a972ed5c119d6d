// The summary file "downloads/configuracion.xml" below the program folder: the client's
// settings and its providers with their funders, in one line, declared ISO-8859-1.
// Element order:
//   configuracion: aplicacion, idioma, direccion, versionXml,
//     conexion (tipo, tiempoEspera, colgar, prefijo, zona, opcion),
//     terminal (numero, password as stored, scrambled), impresion (tipo, imprimirDefault),
//     prestadores (prestador: nombre, numero, financiadores (financiador: codigoFinanc,
//     provincia, codigoPEFin)).
// Text is escaped, so a value holding "<" or "&" still gives a well-formed document.
// Characters outside ISO-8859-1 are written as "?".
#pragma once

#include <filesystem>
#include <string>

#include "setupdesk/almacen.h"

namespace orva::setupdesk {

// The file's bytes for the settings and provider files as they are now.
std::string textoConfiguracion(const Almacen& almacen, const std::filesystem::path& carpeta);

// Writes the file in one piece (creating "downloads" when missing). Throws
// std::system_error or ErrorAjustes.
void escribirConfiguracion(const Almacen& almacen, const std::filesystem::path& carpeta);

std::filesystem::path archivoConfiguracion(const std::filesystem::path& carpeta);

}  // namespace orva::setupdesk
