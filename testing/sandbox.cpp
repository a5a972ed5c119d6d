/*
 * Runs a sandbox server program and takes its address from the first full line it writes to its
 * output file. Also lists the messages an authorizer recorded, in file-name order.
 */
#include "testing/sandbox.h"

#include <signal.h>

#include <algorithm>

#include "testing/instalacion.h"

namespace orva::pruebas {
namespace fs = std::filesystem;

ServidorSandbox::ServidorSandbox(std::vector<std::string> argv, const fs::path& salida,
                                 std::chrono::milliseconds limite) {
  // argv[0] arrives as a bare name and is replaced by the path programa() gives for it.
  argv.at(0) = programa(argv[0]).string();
  proceso_ = std::make_unique<ProcesoEnMarcha>(Orden{.argv = argv}, salida);
  // A failed start leaves direccion_ empty.
  if (!proceso_->inicio()) return;
  // The predicate only accepts once a newline is there, so a partly written address is never
  // taken.
  esperarArchivo(salida, limite, [this](const std::string& impreso) {
    const auto fin = impreso.find('\n');
    if (fin == std::string::npos) return false;
    direccion_ = impreso.substr(0, fin);
    return true;
  });
}

ServidorSandbox::~ServidorSandbox() { proceso_->parar(SIGTERM); }

int ServidorSandbox::puerto() const {
  const auto dos = direccion_.rfind(':');
  return dos == std::string::npos ? 0 : std::stoi(direccion_.substr(dos + 1));
}

std::vector<std::string> recibidos(const fs::path& carpeta) {
  std::vector<fs::path> archivos;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (it->path().extension() == ".msg") archivos.push_back(it->path());
  // Names are zero-padded counters, so a plain name sort gives the receiving order. A folder that
  // cannot be read leaves the list empty.
  std::sort(archivos.begin(), archivos.end());
  std::vector<std::string> mensajes;
  mensajes.reserve(archivos.size());
  for (const auto& a : archivos) mensajes.push_back(leerArchivo(a));
  return mensajes;
}

}  // namespace orva::pruebas
