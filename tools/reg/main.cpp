// orva-reg: reads and writes the suite's settings store the way installers use "reg".
#include <iostream>
#include <string>
#include <vector>

#include "tools/reg/regtool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return orva::regtool::run(args, std::cout, std::cerr, std::cin);
}
