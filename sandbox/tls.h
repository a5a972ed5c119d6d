// A self-signed certificate made at start, so the sandbox needs no files to speak HTTPS.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace orva::sandbox {

struct SelfSigned {
  std::unique_ptr<X509, void (*)(X509*)> cert{nullptr, X509_free};
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
  std::string pem;  // the certificate, to hand to clients as their CA file
};

// An EC P-256 key and a certificate for `name` (also its subject alternative name, with
// IP 127.0.0.1 when the name is "localhost"), valid for a day. Empty pem on failure.
SelfSigned makeSelfSigned(std::string_view name);

}  // namespace orva::sandbox
