// The check digit of the network's 11-digit provider numbers. Two rules are in use; a
// number is valid when either gives the digit at its check position.
#pragma once

#include <string_view>

namespace orva::setupdesk::digito {

// First rule: n = the number of leading digits (11 for a number of digits only). Weights
// 1,2,1,2... when n is 11, else 2,1,2,1...; every product of positions 1..n-1 adds its
// digits; the check digit is 10 - (sum mod 10), or 0 when that sum is 0. False when the
// text does not start with a digit.
bool reglaPrincipal(std::string_view numero);

// Second rule, checked at the same position n: fifteen weights 2,1,2,1... over the first
// fifteen characters (missing ones count 0, the check position included); zeros from
// position 5 on count -16 until the first non-zero digit at position 5 or later. The sum,
// reduced modulo 10 when 10 or more, gives 10 - sum when positive, else (-sum) mod 10.
bool reglaAlternativa(std::string_view numero);

// Exactly 11 digits and either rule passes.
bool numeroValido(std::string_view numero);

}  // namespace orva::setupdesk::digito
