// orva-reg: reads and writes the suite's settings store the way installers use "reg".
#include <iostream>
#include <string>
#include <vector>

#include "common/crypt/crypt.h"
#include "platform/paths.h"
#include "tools/reg/regtool.h"

namespace {

// "scramble TEXT": the stored form of a password, for installers that script settings
// holding passwords.
int scramble(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "ERROR: Indique una sola contraseña para scramble.\n";
    return 1;
  }
  if (args[0].size() > orva::crypt::maxClave) {
    err << "ERROR: La contraseña tiene " << args[0].size() << " caracteres; el máximo es "
        << orva::crypt::maxClave << ".\n";
    return 1;
  }
  out << orva::crypt::cifrarClave(args[0]) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orva::paths::shareStateWithGroup();
  orva::regtool::addVerb("scramble", "orva-reg scramble TEXTO   (forma guardada de una contraseña)",
                         scramble);
  std::vector<std::string> args(argv + 1, argv + argc);
  return orva::regtool::run(args, std::cout, std::cerr, std::cin);
}
