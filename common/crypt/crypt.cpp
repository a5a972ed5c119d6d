#include "common/crypt/crypt.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace orva::crypt {
namespace {

// The key. Every password stored in the settings was scrambled with these values: changing
// any of them makes every stored password of every installation unreadable, so they stay as
// they are, and every program of the suite links this one copy. All values are below 256,
// which keeps the running key, and with it each scrambled byte, within one byte.
constexpr std::uint16_t claveInicial = 0xA7;
constexpr std::array<std::uint16_t, 16> tablaClaveInicial = {
    0x3C, 0x91, 0x5E, 0xD2, 0x17, 0x8B, 0x64, 0xF0, 0x29, 0xB5, 0x4A, 0xC6, 0x73, 0x0F, 0xE8, 0x9D,
};
static_assert(claveInicial < 256);
static_assert([] {
  for (auto v : tablaClaveInicial) {
    if (v >= 256) return false;
  }
  return true;
}());

constexpr std::uint16_t shr(std::uint16_t x, int m) { return static_cast<std::uint16_t>(x >> m); }
constexpr std::uint16_t shl(std::uint16_t x, int m) {
  return static_cast<std::uint16_t>((x << m) & 0xFF);
}

// The running key and its table; both directions drive it with the scrambled byte, so the
// unscrambler follows the scrambler byte for byte.
class Llave {
 public:
  std::uint8_t k() const { return static_cast<std::uint8_t>(k_); }

  void avanzar(std::uint8_t c) {
    const int a = shr(c, 1) & 15;
    const int b = shr(c, 2) & 15;
    t_[a] = static_cast<std::uint16_t>((shr(t_[a], 2) | 128) ^ shl(t_[b], 2));
    t_[b] = static_cast<std::uint16_t>(shl(t_[a], 1) ^ (shr(t_[b], 3) | 128));
    k_ = static_cast<std::uint16_t>(k_ ^ t_[b]);
  }

 private:
  std::uint16_t k_ = claveInicial;
  std::array<std::uint16_t, 16> t_ = tablaClaveInicial;
};

constexpr char digitos[] = "0123456789ABCDEF";

int valorDigito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the pair's valid leading part: "4G" is 4, "G4" is 0.
std::uint8_t valorPar(char alto, char bajo) {
  const int h = valorDigito(alto);
  if (h < 0) return 0;
  const int l = valorDigito(bajo);
  if (l < 0) return static_cast<std::uint8_t>(h);
  return static_cast<std::uint8_t>(h * 16 + l);
}

std::string demasiadoLargo(const char* que, std::size_t n, std::size_t maximo) {
  return std::string(que) + " de " + std::to_string(n) + " caracteres; el máximo es " +
         std::to_string(maximo);
}

}  // namespace

std::string cifrar(std::string_view texto) {
  const std::size_t n = texto.size();
  if (n > maxBytes) throw std::length_error(demasiadoLargo("texto a cifrar", n, maxBytes));
  Llave llave;
  std::string hex;
  hex.reserve(2 * n);
  // The text is taken from its last character to its first.
  for (std::size_t i = n; i-- > 0;) {
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(texto[i]) ^ llave.k());
    hex += digitos[c >> 4];
    hex += digitos[c & 15];
    llave.avanzar(c);
  }
  return hex;
}

std::string descifrar(std::string_view hex) {
  const std::size_t n = hex.size() / 2;
  if (n > maxBytes)
    throw std::length_error(demasiadoLargo("texto a descifrar", hex.size(), 2 * maxBytes));
  Llave llave;
  std::string texto(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = valorPar(hex[2 * i], hex[2 * i + 1]);
    texto[n - 1 - i] = static_cast<char>(c ^ llave.k());
    llave.avanzar(c);
  }
  return texto;
}

std::string cifrarClave(std::string_view clave) {
  if (clave.size() > maxClave)
    throw std::length_error(demasiadoLargo("clave", clave.size(), maxClave));
  return cifrar(cifrar(clave));
}

std::string descifrarClave(std::string_view guardada) { return descifrar(descifrar(guardada)); }

}  // namespace orva::crypt
