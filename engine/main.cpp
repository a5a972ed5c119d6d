// interface: sends one request file to the authorizer and writes its answer file.
//   interface <request path>,<answer path>[ ,<flag>]
#include <csignal>
#include <string>

#include "engine/interface.h"
#include "svcrunner/executer.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail (and the engine store the reversal), instead of
  // killing the engine halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  orva::engine::esperaDelAlmacenDesdeEntorno();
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
