/*
 * Builds downloads/configuracion.xml below a folder from the network section of the machine store
 * and the providers and agreements files. textoConfiguracion assembles the document in a fixed
 * element order and saves it in Latin-1 without whitespace; escribirConfiguracion makes the folder
 * and writes the file through the safe writer.
 */
#include "setupdesk/configuracion.h"

#include <pugixml.hpp>

#include <sstream>

#include "setupdesk/archivo.h"
#include "setupdesk/datos.h"

namespace orva::setupdesk {

namespace {

// Written by hand because the document is saved with format_no_declaration.
constexpr std::string_view kDeclaracion = "<?xml version='1.0' encoding='iso-8859-1' ?>";

// Empty text still makes an element, saved as an open and close pair because of
// format_no_empty_element_tags.
void hoja(pugi::xml_node padre, const char* nombre, const std::string& texto) {
  padre.append_child(nombre).text().set(texto.c_str());
}

}  // namespace

fs::path archivoConfiguracion(const fs::path& carpeta) {
  return carpeta / "downloads" / "configuracion.xml";
}

std::string textoConfiguracion(const Almacen& almacen, const fs::path& carpeta) {
  auto valor = [&](std::string_view nombre) {
    // Raw names with no defaults: a missing value gives an empty element.
    return almacen.valor(ajustes::kRed, nombre).value_or("");
  };
  pugi::xml_document doc;
  auto raiz = doc.append_child("configuracion");
  hoja(raiz, "aplicacion", valor("aplicacion"));
  hoja(raiz, "idioma", valor("idioma"));
  hoja(raiz, "direccion", valor("direccion"));
  hoja(raiz, "versionXml", valor("versionXml"));
  auto conexion = raiz.append_child("conexion");
  hoja(conexion, "tipo", valor("conexion"));
  hoja(conexion, "tiempoEspera", valor("TimeOut"));
  hoja(conexion, "colgar", valor("colgar"));
  hoja(conexion, "prefijo", valor("prefijo"));
  hoja(conexion, "zona", valor("zona"));
  hoja(conexion, "opcion", valor("opcion"));
  auto terminal = raiz.append_child("terminal");
  hoja(terminal, "numero", valor("terminal"));
  hoja(terminal, "password", valor("password"));
  auto impresion = raiz.append_child("impresion");
  hoja(impresion, "tipo", valor("impresion"));
  hoja(impresion, "imprimirDefault", valor("sacarImp"));

  // The files as the providers form left them; whatever cannot be read ends the list there.
  auto bloque = raiz.append_child("prestadores");
  std::vector<Prestador> prestadores;
  std::vector<Convenio> convenios;
  // If the providers file fails, both lists stay empty; if only the agreements fail, providers are
  // listed with no financiers.
  try {
    prestadores = leerPrestadores(archivoPrestadores(carpeta)).registros;
    convenios = leerConvenios(archivoConvenios(carpeta)).registros;
  } catch (const std::system_error&) {
  }
  for (const auto& p : prestadores) {
    // The first provider without a number ends the list; later ones are left out.
    if (p.numero.empty()) break;
    auto prestador = bloque.append_child("prestador");
    hoja(prestador, "nombre", p.nombre);
    hoja(prestador, "numero", p.numero);
    auto financiadores = prestador.append_child("financiadores");
    for (const auto& c : convenios) {
      // An agreement with no financier code ends the scan for this provider; those after it are
      // never matched.
      if (c.codigoFinanc.empty()) break;
      if (c.numeroPrestador != p.numero) continue;
      auto f = financiadores.append_child("financiador");
      hoja(f, "codigoFinanc", c.codigoFinanc);
      hoja(f, "provincia", c.provincia);
      hoja(f, "codigoPEFin", c.codigoPE);
    }
  }

  std::ostringstream salida;
  salida << kDeclaracion;
  doc.save(salida, "",
           pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
           pugi::encoding_latin1);
  return salida.str();
}

void escribirConfiguracion(const Almacen& almacen, const fs::path& carpeta) {
  std::string texto = textoConfiguracion(almacen, carpeta);
  fs::path archivo = archivoConfiguracion(carpeta);
  crearCarpeta(archivo.parent_path(), 0750);
  // It holds the terminal's password (scrambled): not for everyone's eyes.
  escribirArchivoSeguro(archivo, texto, 0640);
}

}  // namespace orva::setupdesk
