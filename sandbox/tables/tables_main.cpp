// sandbox-tables: the table server of the synchronisation on loopback, answering from a
// folder of files (rules in tables.h). Prints one line per listening address
// ("http://127.0.0.1:PORT"), then serves until SIGTERM or SIGINT.
//
//   sandbox-tables --dir DIR [--http PORT] [--https PORT] [--bind ADDR]
//                  [--usuario U] [--password P] [--cert-out FILE] [--tls-name NAME]
#include <filesystem>
#include <string>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/tables/tables.h"

namespace {

constexpr const char* kPrograma = "sandbox-tables";
constexpr const char* kUso =
    "--dir DIR [--http PORT] [--https PORT] [--bind ADDR] [--usuario U] [--password P]"
    " [--cert-out FILE] [--tls-name NAME]";

const std::string kAyuda = orva::sandbox::textoAyuda(
    kPrograma, kUso,
    "A local stand-in for the ORVA network's table server, the one the dial-up caller\n"
    "synchronises its tables with, for tests and demonstrations. It answers the index and\n"
    "table requests from the files of DIR, prints one line per listening address\n"
    "(\"http://127.0.0.1:PORT\"), and serves until SIGTERM or SIGINT.\n",
    "  --dir DIR         the folder of files served (required)\n"
    "  --http PORT       HTTP on PORT (0: any free port; the default)\n"
    "  --https PORT      HTTPS on PORT with a self-signed certificate; alone, HTTPS only\n"
    "  --bind ADDR       the address to listen on (default 127.0.0.1)\n"
    "  --usuario U       requests must bring this user name ...\n"
    "  --password P      ... and this password\n"
    "  --cert-out FILE   write the HTTPS certificate to FILE (for SSL_CERT_FILE)\n"
    "  --tls-name NAME   the name the certificate is made for (default localhost)\n");

}  // namespace

int main(int argc, char** argv) {
  namespace sbx = orva::sandbox;
  sbx::TablesConfig config;
  std::string certOut;
  bool portGiven = false;
  auto pedido = sbx::recorrerOpciones(
      argc, argv, [&](const std::string& opt, const std::string& value) -> std::string {
        if (opt == "--dir") {
          config.dir = value;
        } else if (opt == "--http" || opt == "--https") {
          // Both ports and portGiven go to the shared helper on each port option, so --http and
          // --https are handled the same way by every sandbox program that uses it.
          return sbx::leerOpcionPuerto(opt, value, config.httpPort, config.httpsPort, portGiven);
        } else if (opt == "--bind") {
          config.host = value;
        } else if (opt == "--usuario") {
          config.usuario = value;
        } else if (opt == "--password") {
          config.password = value;
        } else if (opt == "--cert-out") {
          certOut = value;
        } else if (opt == "--tls-name") {
          config.tlsName = value;
        } else {
          // Any option not listed here is refused with its name.
          return "unknown option " + opt;
        }
        return "";
      });
  // The folder is checked only when the line parsed cleanly and neither help nor version was asked
  // for, so "--help" works without --dir.
  if (pedido.problema.empty() && !pedido.ayuda && !pedido.version) {
    std::error_code ec;
    if (config.dir.empty()) {
      pedido.problema = "--dir is required";
    } else if (!std::filesystem::is_directory(config.dir, ec)) {
      pedido.problema = config.dir.string() + ": not a directory";
    }
  }
  // atender gives an exit code when the program must end here, for help, version or a refusal, and
  // nothing when serving should go on.
  if (auto fin = sbx::atender(kPrograma, pedido, kAyuda, kUso)) return *fin;

  sbx::TablesServer server(config);
  // Serving continues until SIGTERM or SIGINT; certOut, when set, names the file that receives the
  // HTTPS certificate.
  return sbx::servirHastaSenal(kPrograma, server, certOut);
}
