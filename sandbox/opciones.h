// The options of the loopback servers that answer like the authorizer (sandbox-authorizer,
// sandbox-transactions):
//   [--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES] [--delay MS]
//   [--record DIR] [--cert-out FILE] [--tls-name NAME]
// --https alone means HTTPS only; --http 0 and --https 0 ask for any free port.
#pragma once

#include <string>

#include "sandbox/server.h"

namespace orva::sandbox {

inline constexpr const char* kUsoOpciones =
    "[--http PORT] [--https PORT] [--bind ADDR] [--mode SWITCHES] [--delay MS] [--record DIR]"
    " [--cert-out FILE] [--tls-name NAME]";

// Fills config and certOut from argv; "" when all is well, else what is wrong.
std::string leerOpciones(int argc, char** argv, ServerConfig& config, std::string& certOut);

}  // namespace orva::sandbox
