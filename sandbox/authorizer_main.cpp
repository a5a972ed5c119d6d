// sandbox-authorizer: the authorizer's SOAP web service on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves
// until SIGTERM or SIGINT. The answer rules and switches are in authorizer.h; the options
// in opciones.h (--help).
#include <string>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/server.h"

namespace {

constexpr const char* kPrograma = "sandbox-authorizer";

const std::string kAyuda = orva::sandbox::textoAyuda(
    kPrograma, orva::sandbox::kUsoOpciones,
    "A local stand-in for the ORVA network's authorizer SOAP web service, for tests and\n"
    "demonstrations. It prints one line per listening address (\"http://127.0.0.1:PORT\"),\n"
    "then answers every request by fixed rules until SIGTERM or SIGINT.\n",
    orva::sandbox::ayudaOpciones("general133, empty, html, fault, nolength, close\n", "request"));

}  // namespace

int main(int argc, char** argv) {
  namespace sbx = orva::sandbox;
  sbx::ServerConfig config;
  std::string certOut;
  auto pedido = sbx::leerOpciones(argc, argv, config, certOut, sbx::kConmutadores);
  if (auto fin = sbx::atender(kPrograma, pedido, kAyuda, sbx::kUsoOpciones)) return *fin;

  sbx::AuthorizerServer server(config);
  return sbx::servirHastaSenal(kPrograma, server, certOut);
}
