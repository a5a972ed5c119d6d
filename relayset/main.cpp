// relayset: the proxy settings tool. Options in programa.cpp (--help).
#include "relayset/programa.h"

int main(int argc, char** argv) { return static_cast<int>(orva::relayset::ejecutar(argc, argv)); }
