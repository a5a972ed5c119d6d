/*
 * Builds the deployment profile's --version summary and decides whether a configured address may
 * be used. host() pares a URL down to its bare host, sinConfigurar() tests that host against the
 * reserved names, and resumen() prints every profile value, marking empty ones and any address
 * whose host can never be reached.
 */
#include "platform/perfil.h"

#include "platform/base/text.h"

namespace orva::perfil {

namespace {

// scheme://[user[:password]@]host[:port][/path]: the host, lower-cased, without a final dot.
std::string host(std::string_view url) {
  if (auto esquema = url.find("://"); esquema != std::string_view::npos) {
    url.remove_prefix(esquema + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto arroba = url.rfind('@'); arroba != std::string_view::npos) url.remove_prefix(arroba + 1);
  if (url.starts_with('[')) {
    // A bracketed IPv6 host keeps its brackets and loses its port; with no closing ']' the cut is
    // at 0, the host is empty and the URL counts as unconfigured.
    url = url.substr(0, url.find(']') + 1);
  } else {
    url = url.substr(0, url.find(':'));
  }
  std::string h = text::lowerAscii(text::trimWhitespace(url));
  while (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

std::string_view oSinConfigurar(std::string_view v) { return v.empty() ? "(sin configurar)" : v; }

}  // namespace

bool sinConfigurar(std::string_view url) {
  const std::string h = host(url);
  return h.empty() || h == "invalid" || h.ends_with(".invalid");
}

std::string resumen() {
  std::string r = "Perfil de despliegue: " + std::string(despliegue::nombre) + "\n";
  auto linea = [&r](std::string_view nombre, std::string_view valor, bool direccion) {
    r += "  " + std::string(nombre) + ": " + std::string(oSinConfigurar(valor));
    // An address that is set but has a reserved host is shown as it is, with the marker after it.
    if (direccion && !valor.empty() && sinConfigurar(valor)) r += " (sin configurar)";
    r += "\n";
  };
  linea("Autorizador", despliegue::autorizador, true);
  linea("Servidor de producción", despliegue::servidorProduccion, true);
  linea("Servidor de pruebas", despliegue::servidorPruebas, true);
  linea("Servidor público", despliegue::servidorPublico, true);
  linea("Actualizaciones", despliegue::actualizaciones, true);
  linea("Servidor de tablas", despliegue::tablas, true);
  linea("Teléfono de soporte", despliegue::telefonoSoporte, false);
  linea("Fax de soporte", despliegue::faxSoporte, false);
  return r;
}

}  // namespace orva::perfil
