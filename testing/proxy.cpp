/*
 * Runs tinyproxy as a local authenticating proxy for tests. The constructor writes its
 * configuration into the given folder, starts it in the foreground as a child with both output
 * streams in one log file, and marks it ready once its port accepts connections within 5 s.
 * connects() reads that log back for the CONNECT lines, and the destructor stops the process with
 * SIGTERM.
 */
#include "testing/proxy.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "testing/instalacion.h"
#include "testing/servidor.h"

namespace orva::pruebas {

Tinyproxy::Tinyproxy(const std::filesystem::path& carpeta, const std::string& usuario,
                     const std::string& clave, const std::vector<int>& puertosConnect)
    : puerto_(puertoLibre()), log_(carpeta / "tinyproxy.log") {
  const auto conf = carpeta / "tinyproxy.conf";
  std::ofstream c(conf);
  c << "Port " << puerto_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
    << "LogLevel Connect\nBasicAuth " << usuario << " " << clave << "\n";
  // Only the listed ports are allowed as CONNECT targets.
  for (int p : puertosConnect) c << "ConnectPort " << p << "\n";
  // Run as root, tinyproxy drops to the user and group named here.
  if (::geteuid() == 0) c << "User nobody\nGroup nogroup\n";
  c.close();
  // -d keeps tinyproxy in the foreground, so the started pid stays the one that parar stops.
  proceso_ = std::make_unique<ProcesoEnMarcha>(
      Orden{.argv = {kPrograma, "-d", "-c", conf.string()}}, log_, log_);
  listo_ = proceso_->inicio() &&
           esperarQue([this] { return aceptaConexiones(puerto_); }, std::chrono::seconds(5));
}

Tinyproxy::~Tinyproxy() { proceso_->parar(SIGTERM); }

std::string Tinyproxy::error() const { return proceso_->error() + " " + leerArchivo(log_); }

std::vector<std::string> Tinyproxy::connects() const {
  std::vector<std::string> v;
  std::istringstream in(leerArchivo(log_));
  std::string l;
  while (std::getline(in, l)) {
    // p + 3 skips "): ", so each entry starts at "CONNECT " followed by the logged target.
    const auto p = l.find("): CONNECT ");
    if (p != std::string::npos) v.push_back(l.substr(p + 3));
  }
  return v;
}

}  // namespace orva::pruebas
