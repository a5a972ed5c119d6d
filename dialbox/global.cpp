/*
 * Resolves the control's data directory from the machine settings and builds a short alias of a
 * path. nombreCorto keeps the path up to its first separator and shortens every later component.
 * Lengths count UTF-8 characters, not bytes. reiniciarContadores applies the zone reset to this
 * thread's list.
 */
#include "dialbox/global.h"

#include <vector>

#include "common/registry.h"
#include "dialbox/ajustes.h"
#include "dialbox/caller.h"
#include "platform/base/text.h"
#include "platform/paths.h"

namespace orva::dialbox::Global {
namespace {

bool esSeparador(char c) { return c == '\\' || c == '/'; }

// Characters of UTF-8 text: a lead byte and its continuation bytes.
std::vector<std::string> caracteres(std::string_view texto) {
  std::vector<std::string> r;
  for (char c : texto) {
    // A continuation byte (10xxxxxx) joins the previous character; one at the very start stands
    // alone.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !r.empty()) {
      r.back() += c;
    } else {
      r.emplace_back(1, c);
    }
  }
  return r;
}

std::string acortar(std::string_view componente) {
  auto cs = caracteres(componente);
  // Up to 8 characters stay as written, case included: "Archivos" stays, "programa1" becomes
  // "progra~1".
  if (cs.size() < 9) return std::string(componente);
  std::string r;
  for (std::size_t i = 0; i < 6; ++i) r += cs[i];
  return text::lowerLatin(r + "~1");
}

}  // namespace

std::string obtenerDirectorio() {
  Registry reg(bufferRegistro::dialbox);
  std::string configurado = reg.leer(ajustes::directorio.seccion, ajustes::directorio.valor);
  // An absent or empty setting falls back to the default name under the state directory.
  if (configurado.empty()) return (paths::stateDir() / ajustes::directorio.defecto).string();
  return paths::fromText(configurado).string();
}

std::string nombreCorto(std::string_view ruta) {
  std::size_t primero = 0;
  while (primero < ruta.size() && !esSeparador(ruta[primero])) ++primero;
  // With no separator the whole text is one component and is shortened.
  if (primero == ruta.size()) return acortar(ruta);
  std::string r(ruta.substr(0, primero + 1));
  std::size_t inicio = primero + 1;
  // Looping up to i == size shortens the last component, which has no trailing separator. A
  // trailing separator leaves an empty component that stays empty.
  for (std::size_t i = inicio; i <= ruta.size(); ++i) {
    if (i == ruta.size() || esSeparador(ruta[i])) {
      r += acortar(ruta.substr(inicio, i - inicio));
      if (i < ruta.size()) r += ruta[i];
      inicio = i + 1;
    }
  }
  return r;
}

void reiniciarContadores() { Caller::reiniciarContadores(Caller::numerosZona()); }

}  // namespace orva::dialbox::Global
