/*
 * Wraps OpenSSL for the updater's Ed25519 signatures, SHA-256 digests and Base64 text. Raw key
 * bytes become EVP_PKEY handles owned by unique_ptr with custom deleters, so each throw or early
 * return frees them. Signing, key generation and PEM conversion throw std::runtime_error on any
 * failure, while verificar answers false instead. Digests come back as lowercase hex, either from
 * a buffer in memory or streamed from a file a block at a time.
 */
#include "updater/firma.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orva::updater::firma {

namespace {

// Each symbol's index here is its 6-bit value; deBase64 recovers that value by strchr into this
// array.
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct BorrarClave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BorrarContexto {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BorrarBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Clave = std::unique_ptr<EVP_PKEY, BorrarClave>;
using Contexto = std::unique_ptr<EVP_MD_CTX, BorrarContexto>;

// Unsigned bytes keep the shifts in aBase64 from sign-extending bytes at or above 0x80.
const unsigned char* u(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The length is checked before OpenSSL sees the bytes, and failure throws, so callers never hold a
// null Clave.
Clave privada(std::string_view bytes) {
  if (bytes.size() != kLargoClave) throw std::runtime_error("clave privada de largo inválido");
  Clave k(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u(bytes), bytes.size()));
  if (!k) throw std::runtime_error("clave privada inválida");
  return k;
}

std::string crudaPublica(EVP_PKEY* k) {
  std::string pub(kLargoClave, '\0');
  std::size_t largo = pub.size();
  // largo goes in as the buffer size and comes back as what OpenSSL wrote; any other length
  // throws.
  if (EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(pub.data()), &largo) != 1 ||
      largo != kLargoClave)
    throw std::runtime_error("no se pudo obtener la clave pública");
  return pub;
}

// High nibble first, so a byte 0xA7 gives "a7".
std::string hex(const unsigned char* d, std::size_t n) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digitos[d[i] >> 4];
    s += digitos[d[i] & 15];
  }
  return s;
}

}  // namespace

std::string aBase64(std::string_view bytes) {
  std::string s;
  std::size_t i = 0;
  // Each whole group of three bytes makes four symbols: "Man" is 0x4D616E, whose 6-bit fields 19,
  // 22, 5, 46 give "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (u(bytes)[i] << 16) | (u(bytes)[i + 1] << 8) | u(bytes)[i + 2];
    for (int j = 18; j >= 0; j -= 6) s += kAlfabeto[(v >> j) & 63];
  }
  // A one-byte tail gives two symbols and "==", a two-byte tail three symbols and "=".
  if (std::size_t resto = bytes.size() - i; resto > 0) {
    unsigned v = u(bytes)[i] << 16;
    if (resto == 2) v |= u(bytes)[i + 1] << 8;
    s += kAlfabeto[(v >> 18) & 63];
    s += kAlfabeto[(v >> 12) & 63];
    s += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    s += '=';
  }
  return s;
}

std::optional<std::string> deBase64(std::string_view texto) {
  // Only outer whitespace is trimmed; empty or all-blank text decodes to an empty string, while
  // inner whitespace fails the size or alphabet check.
  auto a = texto.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return std::string();
  texto = texto.substr(a, texto.find_last_not_of(" \t\r\n") - a + 1);
  if (texto.size() % 4 != 0) return std::nullopt;
  std::size_t relleno = 0;
  // At most two '=' count as padding; a third is looked up as a symbol and rejected.
  while (relleno < 2 && relleno < texto.size() && texto[texto.size() - 1 - relleno] == '=')
    ++relleno;
  std::string r;
  unsigned v = 0;
  for (std::size_t i = 0; i < texto.size() - relleno; ++i) {
    const char* p = std::strchr(kAlfabeto, texto[i]);
    // strchr matches the array's terminating NUL for '\0', so that character is refused here.
    if (p == nullptr || texto[i] == '\0') return std::nullopt;
    v = (v << 6) | static_cast<unsigned>(p - kAlfabeto);
    // Every fourth symbol completes 24 bits, flushed as three bytes before v starts over.
    if (i % 4 == 3) {
      r += static_cast<char>((v >> 16) & 255);
      r += static_cast<char>((v >> 8) & 255);
      r += static_cast<char>(v & 255);
      v = 0;
    }
  }
  if (relleno == 1) {
    // Three symbols left: two bytes and two unused bits that must be zero.
    if (v & 3) return std::nullopt;
    r += static_cast<char>((v >> 10) & 255);
    r += static_cast<char>((v >> 2) & 255);
  } else if (relleno == 2) {
    // Two symbols left hold 12 bits: one byte and four unused bits that must be zero.
    if (v & 15) return std::nullopt;
    r += static_cast<char>((v >> 4) & 255);
  }
  return r;
}

std::string sha256(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 no disponible");
  return hex(d, n);
}

// Memory stays at one block whatever the file's size; Cerrar closes the descriptor on every path,
// throws included.
std::string sha256Archivo(const std::filesystem::path& archivo) {
  int fd = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(archivo.string() + ": " + std::strerror(errno));
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fd};
  Contexto c(EVP_MD_CTX_new());
  if (!c || EVP_DigestInit_ex(c.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 no disponible");
  // thread_local keeps the 64 KiB block off the stack without sharing it between threads.
  static thread_local char bloque[65536];
  while (true) {
    // A read of 0 is end of file; an interrupted read is retried, and any other error throws.
    ssize_t n = ::read(fd, bloque, sizeof bloque);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(archivo.string() + ": " + std::strerror(errno));
    }
    EVP_DigestUpdate(c.get(), bloque, static_cast<std::size_t>(n));
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(c.get(), d, &n);
  return hex(d, n);
}

// A key or signature of the wrong length, or any setup failure, answers false instead of throwing.
bool verificar(std::string_view clavePublica, std::string_view mensaje, std::string_view firma) {
  if (clavePublica.size() != kLargoClave || firma.size() != kLargoFirma) return false;
  Clave k(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(clavePublica), clavePublica.size()));
  Contexto c(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the message type is null and the whole message goes to
  // one EVP_DigestVerify call.
  if (!k || !c || EVP_DigestVerifyInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1)
    return false;
  return EVP_DigestVerify(c.get(), u(firma), firma.size(), u(mensaje), mensaje.size()) == 1;
}

ParDeClaves generar() {
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* crudo = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &crudo) != 1)
    throw std::runtime_error("no se pudo generar el par de claves");
  Clave k(crudo);
  ParDeClaves par;
  par.privada.resize(kLargoClave);
  std::size_t largo = par.privada.size();
  // The private bytes are copied out of the generated handle, and the public key is derived from
  // that same handle.
  if (EVP_PKEY_get_raw_private_key(k.get(), reinterpret_cast<unsigned char*>(par.privada.data()),
                                   &largo) != 1 ||
      largo != kLargoClave)
    throw std::runtime_error("no se pudo obtener la clave privada");
  par.publica = crudaPublica(k.get());
  return par;
}

std::string firmar(std::string_view clavePrivada, std::string_view mensaje) {
  Clave k = privada(clavePrivada);
  Contexto c(EVP_MD_CTX_new());
  std::string firma(kLargoFirma, '\0');
  std::size_t largo = firma.size();
  // Ed25519 signs in a single EVP_DigestSign call over the whole message; a signature length other
  // than kLargoFirma throws.
  if (!c || EVP_DigestSignInit(c.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
      EVP_DigestSign(c.get(), reinterpret_cast<unsigned char*>(firma.data()), &largo, u(mensaje),
                     mensaje.size()) != 1 ||
      largo != kLargoFirma)
    throw std::runtime_error("no se pudo firmar");
  return firma;
}

std::string publicaDe(std::string_view clavePrivada) {
  return crudaPublica(privada(clavePrivada).get());
}

std::string aPem(std::string_view clavePrivada) {
  Clave k = privada(clavePrivada);
  std::unique_ptr<BIO, BorrarBio> b(BIO_new(BIO_s_mem()));
  // Written with no cipher, so the PEM holds the key unencrypted.
  if (!b || PEM_write_bio_PrivateKey(b.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("no se pudo escribir la clave privada");
  char* datos = nullptr;
  // datos points into the BIO's own memory, so it is copied into the string before the BIO is
  // freed.
  long n = BIO_get_mem_data(b.get(), &datos);
  return std::string(datos, static_cast<std::size_t>(n));
}

std::string dePem(std::string_view pem) {
  std::unique_ptr<BIO, BorrarBio> b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Clave k(b ? PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr) : nullptr);
  // A PEM that parses but holds another key type is refused like one that does not parse.
  if (!k || EVP_PKEY_get_base_id(k.get()) != EVP_PKEY_ED25519)
    throw std::runtime_error("no contiene una clave privada Ed25519");
  std::string cruda(kLargoClave, '\0');
  std::size_t largo = cruda.size();
  if (EVP_PKEY_get_raw_private_key(k.get(), reinterpret_cast<unsigned char*>(cruda.data()),
                                   &largo) != 1 ||
      largo != kLargoClave)
    throw std::runtime_error("no contiene una clave privada Ed25519");
  return cruda;
}

}  // namespace orva::updater::firma
