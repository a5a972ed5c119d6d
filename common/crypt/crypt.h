// Password scrambling. Passwords kept in the settings (the proxy password "pProxy", the
// dial-up "Password", ...) are never stored in clear text: cifrarClave turns a password into
// upper-case hexadecimal digits, descifrarClave turns them back. The scrambler is keyed and
// self-synchronising, applied twice; it has no random element, so the same password always
// gives the same stored text.
//
// Texts are byte strings: each byte is one character (the suite passes passwords through
// unchanged, as it passes every other value of the settings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orva::crypt {

// Bytes one call can take: cifrar scrambles at most this many characters, descifrar reads at
// most this many digit pairs.
inline constexpr std::size_t maxBytes = 255;

// Longest password cifrarClave accepts: its inner layer doubles the length.
inline constexpr std::size_t maxClave = 127;

// One scrambling layer: n characters -> 2n upper-case hexadecimal digits ("" -> "").
// Throws std::length_error for a text longer than maxBytes.
std::string cifrar(std::string_view texto);

// One unscrambling layer: 2n hexadecimal digits -> n characters. Lower-case digits read like
// upper-case ones. A pair that is not hexadecimal counts as the value of its valid leading
// part ("4G" -> 0x04, "G4" -> 0). A stored text of odd length has lost a digit: its last lone
// digit is not a byte written by cifrar and is left out. Throws std::length_error for more
// than maxBytes pairs.
std::string descifrar(std::string_view hex);

// The stored form of a password: cifrar(cifrar(clave)), 4n digits for n characters.
// Throws std::length_error for a password longer than maxClave.
std::string cifrarClave(std::string_view clave);

// The password of a stored form: descifrar(descifrar(guardada)).
std::string descifrarClave(std::string_view guardada);

}  // namespace orva::crypt
