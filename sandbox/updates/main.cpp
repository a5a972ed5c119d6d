// sandbox-updates: the stand-in update server for demos and manual runs.
//   sandbox-updates FOLDER [PORT] [CERT_OUT]
// Serves FOLDER over HTTPS on 127.0.0.1 (PORT, default any free one), prints the base
// address, writes the self-signed certificate to CERT_OUT when given (for SSL_CERT_FILE
// of the clients), and runs until stopped. Every request is written to standard error as it
// comes, with the range it asked for ("GET /x.zip?... Range: bytes=3145728-").
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/opciones.h"
#include "sandbox/programa.h"
#include "sandbox/updates/updates.h"

namespace {

constexpr const char* kPrograma = "sandbox-updates";
constexpr const char* kUso = "FOLDER [PORT] [CERT_OUT]";

const std::string kAyuda = orva::sandbox::textoAyuda(
    kPrograma, kUso,
    "A local stand-in for the ORVA network's update server, for demonstrations and manual\n"
    "runs of the updater. It serves FOLDER (config.xml, the items' archives, Actualizador.ini)\n"
    "over HTTPS on 127.0.0.1, prints the base address, and writes every request to standard\n"
    "error as it comes, with the range it asked for, until SIGTERM or SIGINT.\n",
    "  FOLDER            the folder served\n"
    "  PORT              the port (0 or none: any free port)\n"
    "  CERT_OUT          write the self-signed certificate there (for SSL_CERT_FILE)\n");

}  // namespace

int main(int argc, char** argv) {
  namespace sbx = orva::sandbox;
  sbx::Pedido pedido;
  std::vector<std::string> posicionales;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      pedido.ayuda = true;
    } else if (a == "--version") {
      pedido.version = true;
    } else if (a.rfind("--", 0) == 0) {
      if (pedido.problema.empty()) pedido.problema = "unknown option " + a;
    } else {
      posicionales.push_back(a);
    }
  }
  sbx::UpdateServerConfig config;
  if (pedido.problema.empty()) {
    std::error_code ec;
    if (posicionales.empty() || posicionales.size() > 3) {
      pedido.problema =
          posicionales.empty() ? "the folder to serve is missing" : "too many arguments";
    } else if (!std::filesystem::is_directory(posicionales[0], ec)) {
      pedido.problema = posicionales[0] + ": not a directory";
    } else if (posicionales.size() > 1 && !sbx::leerPuerto(posicionales[1])) {
      pedido.problema = "\"" + posicionales[1] + "\" is not a port (0 to 65535)";
    }
  }
  if (auto fin = sbx::atender(kPrograma, pedido, kAyuda, kUso)) return *fin;

  config.carpeta = posicionales[0];
  if (posicionales.size() > 1) config.port = *sbx::leerPuerto(posicionales[1]);
  config.registro = [](const std::string& linea) {
    std::fprintf(stderr, "sandbox-updates: %s\n", linea.c_str());
  };
  sbx::UpdateServer server(config);
  return sbx::servirHastaSenal(kPrograma, server, posicionales.size() > 2 ? posicionales[2] : "");
}
