// orva-trx: one transaction through the connection control; see trx.h.
#include <iostream>
#include <string>
#include <vector>

#include "tools/trx/trx.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return static_cast<int>(orva::trx::correr(args, std::cin, std::cout, std::cerr));
}
