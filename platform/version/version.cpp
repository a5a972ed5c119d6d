#include "platform/version/version.h"

#include <array>

#include "platform/perfil.h"

#ifndef ORVA_VERSION
#define ORVA_VERSION "0.0.0"
#endif
#ifndef ORVA_TIPO_COMPILACION
#define ORVA_TIPO_COMPILACION ""
#endif

namespace orva::version {

// Written on every build from the checkout (compilacion.cmake).
extern const char* const kCompilacion;

namespace {

std::string bloqueCompilacion() {
  std::string linea = "compilación " + std::string(compilacion());
  if (*ORVA_TIPO_COMPILACION != '\0') linea += " (" ORVA_TIPO_COMPILACION ")";
  return linea;
}

// The deployment profile the build was made for: where it sends, or that it sends nowhere.
std::string bloquePerfil() {
  std::string r = perfil::resumen();
  if (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// The lines after the first, in this order. A block with nothing to say returns "".
using Bloque = std::string (*)();
constexpr std::array<Bloque, 2> kBloques{bloqueCompilacion, bloquePerfil};

}  // namespace

std::string_view suite() { return ORVA_VERSION; }

std::string_view compilacion() { return kCompilacion; }

std::string texto(std::string_view programa) {
  std::string t = std::string(programa) + " (ORVA) " + std::string(suite()) + "\n";
  for (Bloque b : kBloques) {
    if (std::string linea = b(); !linea.empty()) t += linea + "\n";
  }
  return t;
}

}  // namespace orva::version
