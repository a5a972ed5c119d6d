// sandbox-transactions: the network's transaction endpoint on loopback, for tests and the
// demo. Prints one line per listening address ("http://127.0.0.1:PORT"), then serves until
// SIGTERM or SIGINT. The answer rules and switches are in transactions.h; the options in
// opciones.h (--help).
#include <cstdio>
#include <filesystem>
#include <string>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/transactions/transactions.h"

namespace {

constexpr const char* kPrograma = "sandbox-transactions";

const std::string kAyuda = orva::sandbox::textoAyuda(
    kPrograma, orva::sandbox::kUsoOpciones,
    "A local stand-in for the ORVA network's transaction endpoint, the one the connection\n"
    "control posts a transaction to, for tests and demonstrations. It prints one line per\n"
    "listening address (\"http://127.0.0.1:PORT\"), then answers every POST by the\n"
    "authorizer's rules until SIGTERM or SIGINT.\n",
    orva::sandbox::ayudaOpciones("general133, empty, html, htmlmayus, corta, sinmarco,\n"
                                 "                    pideclave\n",
                                 "message"));

}  // namespace

int main(int argc, char** argv) {
  namespace sbx = orva::sandbox;
  sbx::ServerConfig config;
  std::string certOut;
  auto pedido = sbx::leerOpciones(argc, argv, config, certOut, sbx::transactions::kConmutadores);
  if (auto fin = sbx::atender(kPrograma, pedido, kAyuda, sbx::kUsoOpciones)) return *fin;

  if (!config.options.recordDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(config.options.recordDir, ec);
    if (ec) {
      std::fprintf(stderr, "%s: error: %s: %s\n", kPrograma,
                   config.options.recordDir.string().c_str(), ec.message().c_str());
      return 1;
    }
  }

  sbx::transactions::TransactionServer server(config);
  return sbx::servirHastaSenal(kPrograma, server, certOut);
}
