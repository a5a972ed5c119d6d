// What makes an update trustworthy: Ed25519 signatures over the manifest and SHA-256 digests
// of every item archive, through OpenSSL's EVP interface. Keys travel as base64 of their raw
// 32 bytes (the public key in "clavePublica"), signatures as base64 of their 64 bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orva::updater::firma {

inline constexpr std::size_t kLargoClave = 32;
inline constexpr std::size_t kLargoFirma = 64;

// Standard base64 with padding.
std::string aBase64(std::string_view bytes);
// Surrounding whitespace is ignored; anything else outside the alphabet, or wrong padding,
// gives nullopt.
std::optional<std::string> deBase64(std::string_view texto);

// Lower-case hex SHA-256.
std::string sha256(std::string_view bytes);
// Of a file, read a block at a time; throws std::runtime_error naming the file and the reason.
std::string sha256Archivo(const std::filesystem::path& archivo);

// True when firma (64 raw bytes) is the Ed25519 signature of mensaje by clavePublica (32 raw
// bytes). Any malformed input is false.
bool verificar(std::string_view clavePublica, std::string_view mensaje, std::string_view firma);

struct ParDeClaves {
  std::string privada;  // raw 32 bytes
  std::string publica;  // raw 32 bytes
};
// A new key pair; throws std::runtime_error when OpenSSL cannot make one.
ParDeClaves generar();
// The 64-byte signature of mensaje; throws std::runtime_error on a malformed key.
std::string firmar(std::string_view clavePrivada, std::string_view mensaje);
// The public half of a private key.
std::string publicaDe(std::string_view clavePrivada);

// The private key as PKCS#8 PEM (what "openssl pkey" reads) and back; dePem throws
// std::runtime_error when the text holds no Ed25519 private key.
std::string aPem(std::string_view clavePrivada);
std::string dePem(std::string_view pem);

}  // namespace orva::updater::firma
