/*
 * Turns an Entero setting's text into a number inside that setting's range, or throws.
 */
#include "common/ajustes.h"

#include <charconv>
#include <stdexcept>

#include "platform/base/text.h"

namespace orva::ajustes {

std::int64_t entero(const Ajuste& a, std::string_view texto) {
  const std::string t = text::trimSpaces(texto);
  if (!t.empty()) {
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    if (*first == '+') ++first;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    // The whole trimmed text must be consumed, so "12x" throws; a number too large for int64 sets
    // ec and throws too.
    if (ec == std::errc() && p == last && v >= a.minimo && v <= a.maximo) return v;
  }
  throw std::runtime_error("\"" + std::string(a.valor) + "\" no es un número válido: \"" +
                           std::string(texto) + "\"");
}

}  // namespace orva::ajustes
