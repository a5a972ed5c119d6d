/*
 * Stores and checks the configuration manager's access code as a salted PBKDF2-SHA256 record in
 * the settings store, and keeps the count and moment of failed attempts. derivar builds the record
 * and partes takes it apart, refusing anything out of shape. verificar runs the code through
 * PBKDF2 again with the stored salt and iterations and compares the results. fijar draws a new
 * salt and writes the record and a zero failure count in one store change. esperaPendiente
 * combines demora with the seconds passed since the failure that registrarFalla stamped.
 */
#include "setupdesk/acceso.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace orva::setupdesk {

namespace {

// The first field of every record; partes refuses any other.
constexpr std::string_view kEsquema = "pbkdf2-sha256";
// 16 salt bytes give 32 hex digits; 32 hash bytes (the SHA-256 size) give 64.
constexpr std::size_t kLargoSal = 16;
constexpr std::size_t kLargoHash = 32;
// A record asking for more work than this is not one this program wrote.
constexpr unsigned kIteracionesMax = 10'000'000;

// Two lower-case digits per byte, high half first: the byte 0xA5 becomes "a5". Empty input gives
// "".
std::string hex(std::string_view bytes) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : bytes) {
    r += kDigitos[c >> 4];
    r += kDigitos[c & 15];
  }
  return r;
}

// Odd lengths are refused, and each pair must parse whole: "ag" parses "a", stops at "g" and is
// refused.
std::optional<std::string> desdeHex(std::string_view texto) {
  if (texto.size() % 2 != 0) return std::nullopt;
  std::string r;
  for (std::size_t i = 0; i < texto.size(); i += 2) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(texto.data() + i, texto.data() + i + 2, v, 16);
    if (ec != std::errc() || p != texto.data() + i + 2) return std::nullopt;
    r += static_cast<char>(v);
  }
  return r;
}

// Takes the oldest error off OpenSSL's queue and puts the label in front of its text.
std::string errorOpenssl(const char* que) {
  char texto[256];
  ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
  return std::string(que) + ": " + texto;
}

// The code and salt are copied because OSSL_PARAM takes non-const pointers. Any OpenSSL failure
// throws runtime_error.
std::string pbkdf2(std::string_view codigo, std::string_view sal, unsigned iteraciones) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "PBKDF2", nullptr),
                                                        &EVP_KDF_free);
  if (!kdf) throw std::runtime_error(errorOpenssl("PBKDF2"));
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                &EVP_KDF_CTX_free);
  if (!ctx) throw std::runtime_error(errorOpenssl("PBKDF2"));
  std::string clave(codigo), salt(sal);
  // A mutable array because the parameter takes char*; length 0 makes OpenSSL measure it with
  // strlen.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, clave.data(), clave.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iteraciones),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end()};
  // The output length fixes the hash at kLargoHash bytes.
  std::string salida(kLargoHash, '\0');
  int ok = EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(salida.data()), salida.size(),
                          params);
  // Wiped before the check, so the copy of the code is cleared on failure too.
  OPENSSL_cleanse(clave.data(), clave.size());
  if (ok != 1) throw std::runtime_error(errorOpenssl("PBKDF2"));
  return salida;
}

struct Registro {
  unsigned iteraciones;
  std::string sal, hash;
};

// The parts of a stored record; nullopt when it is not one this program writes.
std::optional<Registro> partes(std::string_view texto) {
  // Splits at every '$' and keeps empty fields: "a$$b" gives three parts, text without '$' gives
  // one.
  std::vector<std::string_view> p;
  for (std::size_t inicio = 0;;) {
    auto fin = texto.find('$', inicio);
    p.push_back(texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio));
    if (fin == std::string_view::npos) break;
    inicio = fin + 1;
  }
  if (p.size() != 4 || p[0] != kEsquema) return std::nullopt;
  Registro r{};
  // Only whole decimal text passes: "600000x" and "0" are refused.
  auto [fin, ec] = std::from_chars(p[1].data(), p[1].data() + p[1].size(), r.iteraciones);
  if (ec != std::errc() || fin != p[1].data() + p[1].size() || r.iteraciones == 0 ||
      r.iteraciones > kIteracionesMax)
    return std::nullopt;
  auto sal = desdeHex(p[2]);
  auto hash = desdeHex(p[3]);
  // Any non-empty salt passes (fijar writes 16 bytes); the hash must be exactly 32 bytes.
  if (!sal || sal->empty() || !hash || hash->size() != kLargoHash) return std::nullopt;
  r.sal = *sal;
  r.hash = *hash;
  return r;
}

long segundosDesdeEpoca() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(clock::nowPoint().time_since_epoch())
          .count());
}

// Missing, empty or partly numeric text ("12a") all read as 0.
long numero(const std::string& texto) {
  long n = 0;
  auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  return ec == std::errc() && fin == texto.data() + texto.size() ? n : 0;
}

}  // namespace

ClaveAcceso::ClaveAcceso(const Almacen& almacen, unsigned iteraciones)
    : almacen_(almacen), iteraciones_(iteraciones) {}

std::string ClaveAcceso::derivar(std::string_view codigo, std::string_view sal,
                                 unsigned iteraciones) {
  // With 600000 iterations: "pbkdf2-sha256$600000$" then 32 hex digits, "$" and 64 hex digits.
  return std::string(kEsquema) + "$" + std::to_string(iteraciones) + "$" + hex(sal) + "$" +
         hex(pbkdf2(codigo, sal, iteraciones));
}

bool ClaveAcceso::hayClave() const {
  // leer gives the empty default both for an absent value and an empty one, so both mean no code.
  std::string guardado = almacen_.leer(ajustes::claveAcceso);
  if (guardado.empty()) return false;
  if (!partes(guardado)) {
    throw ErrorAjustes(Almacen::archivo() + ": \"" + std::string(ajustes::claveAcceso.seccion) +
                       "\" \"" + std::string(ajustes::claveAcceso.leido) +
                       "\" does not hold an access code this program wrote");
  }
  return true;
}

bool ClaveAcceso::verificar(std::string_view codigo) const {
  if (!hayClave()) return false;
  auto r = partes(almacen_.leer(ajustes::claveAcceso));
  // Uses the record's own salt and count rather than iteraciones_, so codes set with another count
  // still verify.
  std::string calculado = pbkdf2(codigo, r->sal, r->iteraciones);
  // CRYPTO_memcmp takes the same time wherever the bytes differ; both sides are 32 bytes, one from
  // pbkdf2 and one checked in partes.
  return CRYPTO_memcmp(calculado.data(), r->hash.data(), kLargoHash) == 0;
}

void ClaveAcceso::fijar(std::string_view codigo) const {
  // A failure of RAND_bytes throws before anything is written.
  std::string sal(kLargoSal, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), static_cast<int>(sal.size())) != 1)
    throw std::runtime_error(errorOpenssl("RAND_bytes"));
  std::string guardado = derivar(codigo, sal, iteraciones_);
  // One change, so a new code is never stored next to an old failure count.
  almacen_.enUnaVez([&] {
    almacen_.grabar(ajustes::claveAcceso, guardado);
    almacen_.grabar(ajustes::fallasAcceso, "0");
  });
}

// Traced: 3 failures give 1 s, 4 give 2, 8 give 32; from 9 on it is 60 rather than 64 or more.
// Fewer than 3, negatives included, give 0.
std::chrono::seconds ClaveAcceso::demora(long fallas) {
  if (fallas < 3) return std::chrono::seconds(0);
  if (fallas >= 9) return std::chrono::seconds(60);
  return std::chrono::seconds(1L << (fallas - 3));
}

long ClaveAcceso::fallas() const {
  return std::max(0L, numero(almacen_.leer(ajustes::fallasAcceso)));
}

std::chrono::seconds ClaveAcceso::esperaPendiente() const {
  auto total = demora(fallas());
  // Below three failures the time is not read at all.
  if (total.count() == 0) return total;
  // A clock set back makes the whole wait count again, never a longer one.
  long pasado =
      std::max(0L, segundosDesdeEpoca() - numero(almacen_.leer(ajustes::ultimaFallaAcceso)));
  return std::chrono::seconds(std::max(0L, static_cast<long>(total.count()) - pasado));
}

void ClaveAcceso::registrarFalla() const {
  // The count and its moment go in one change, so esperaPendiente never sees one without the
  // other.
  long n = fallas() + 1;
  almacen_.enUnaVez([&] {
    almacen_.grabar(ajustes::fallasAcceso, std::to_string(n));
    almacen_.grabar(ajustes::ultimaFallaAcceso, std::to_string(segundosDesdeEpoca()));
  });
}

void ClaveAcceso::registrarExito() const {
  // No write when the count already reads 0.
  if (fallas() != 0) almacen_.grabar(ajustes::fallasAcceso, "0");
}

}  // namespace orva::setupdesk
