// interface: sends one request file to the authorizer and writes its answer file.
//   interface <request path>,<answer path>[ ,<flag>]
#include <csignal>
#include <cstdlib>
#include <string>

#include "engine/interface.h"
#include "platform/registry/winreg.h"
#include "svcrunner/executer.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail (and the engine store the reversal), instead of
  // killing the engine halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  // How long a settings store locked by another process is waited for, in milliseconds
  // (tests shorten it; the default is the store's own).
  if (const char* ms = std::getenv("ORVA_ESPERA_ALMACEN_MS"); ms != nullptr && *ms != '\0') {
    long n = std::strtol(ms, nullptr, 10);
    if (n > 0 && n <= 600000) orva::winreg::setBusyTimeout(std::chrono::milliseconds(n));
  }
  // The launcher's command line was split at blanks; joining with one blank gives back
  // the argument text.
  std::string texto;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) texto += ' ';
    texto += argv[i];
  }
  orva::svcrunner::registrarComponente();
  return static_cast<int>(orva::engine::inicio(texto));
}
