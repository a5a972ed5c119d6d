// orva-ras: the remote-access stand-in's set-up tool; the work is in rastool.
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/ras/rastool.h"

int main(int argc, char** argv) {
  orva::paths::shareStateWithGroup();
  std::vector<std::string> args(argv + 1, argv + argc);
  return orva::rastool::run(args, std::cout, std::cerr);
}
