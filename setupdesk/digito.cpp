/*
 * Checks the check digit of provider numbers. posicion finds the check position as the count of
 * leading digits, each rule sums weighted digits before that position and compares its digit with
 * the character there, and numeroValido accepts a text of exactly eleven digits when either rule
 * agrees.
 */
#include "setupdesk/digito.h"

#include <string>

namespace orva::setupdesk::digito {

namespace {

bool esCifra(char c) { return c >= '0' && c <= '9'; }

// The check position: the count of leading digits.
std::size_t posicion(std::string_view numero) {
  std::size_t n = 0;
  while (n < numero.size() && esCifra(numero[n])) ++n;
  return n;
}

// A product's digits, added.
int sumaCifras(int p) { return p >= 10 ? p / 10 + p % 10 : p; }

}  // namespace

bool reglaPrincipal(std::string_view numero) {
  const std::size_t n = posicion(numero);
  if (n == 0) return false;
  // Position i (1-based) weighs 1 for odd i with eleven digits, 2 otherwise.
  int suma = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const int peso = (n == 11) == (i % 2 == 1) ? 1 : 2;
    // Products run from 0 to 9 × 2 = 18, so sumaCifras adds tens and units: 7 × 2 = 14 counts as 1
    // + 4 = 5.
    suma += sumaCifras((numero[i - 1] - '0') * peso);
  }
  suma %= 10;
  // A sum of 37 leaves 7, so the digit is 3; a sum of 40 leaves 0, so the digit is 0.
  const int digito = suma == 0 ? 0 : 10 - suma;
  return numero[n - 1] == '0' + digito;
}

bool reglaAlternativa(std::string_view numero) {
  const std::size_t n = posicion(numero);
  if (n == 0) return false;
  int suma = 0;
  bool marcando = true;
  for (std::size_t i = 1; i <= 15; ++i) {
    // Characters past the end of the text count as '0', and non-digit characters count as 0.
    const char c = i <= numero.size() ? numero[i - 1] : '0';
    int d = esCifra(c) ? c - '0' : 0;
    if (i >= 5 && marcando) {
      if (d == 0) {
        d = -16;
      } else {
        marcando = false;
      }
    }
    const int peso = i % 2 == 1 ? 2 : 1;
    const int p = peso * d;
    suma += sumaCifras(p);
  }
  if (suma >= 10) suma %= 10;
  const int digito = suma > 0 ? 10 - suma : (-suma) % 10;
  return std::to_string(digito) == numero.substr(n - 1, 1);
}

bool numeroValido(std::string_view numero) {
  return numero.size() == 11 && posicion(numero) == 11 &&
         (reglaPrincipal(numero) || reglaAlternativa(numero));
}

}  // namespace orva::setupdesk::digito
