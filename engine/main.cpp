// interface: sends one request file to the authorizer and writes its answer file.
//   interface <request path>,<answer path>[ ,<flag>]       (--help: engine/opciones.cpp)
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/interface.h"
#include "engine/opciones.h"
#include "platform/version/version.h"
#include "svcrunner/executer.h"

int main(int argc, char** argv) {
  if (argc == 2) {
    std::string_view a = argv[1];
    if (a == "--help" || a == "-h") {
      std::fputs(orva::engine::kAyuda, stdout);
      return 0;
    }
    if (a == "--version") {
      std::fputs(orva::version::texto("interface").c_str(), stdout);
      return 0;
    }
  }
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
  orva::engine::Salida s = orva::engine::inicio(texto);
  const int codigo = static_cast<int>(s);
  // The log is off by default: whoever ran it hears why it stopped.
  if (orva::engine::salidaSilenciosa(s)) {
    std::fprintf(stderr, "interface: error (código %d): %s%s%s\n", codigo,
                 orva::engine::significado(codigo).c_str(), texto.empty() ? "" : ": ",
                 texto.c_str());
  }
  return codigo;
}
