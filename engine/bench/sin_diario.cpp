// interface-sin-diario: the engine with its in-flight journal turned off, for the benchmark
// that measures what the journal costs (engine/bench/diario.sh). Never installed: the
// program the launcher starts always keeps its journal.
#include <csignal>
#include <string>

#include "engine/interface.h"
#include "svcrunner/executer.h"

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::string texto;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) texto += ' ';
    texto += argv[i];
  }
  orva::svcrunner::registrarComponente();
  return static_cast<int>(orva::engine::inicio(texto, {.diario = false}));
}
