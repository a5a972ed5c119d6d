// editor: the interface settings editor. Options in programa.cpp (--help).
#include "editor/programa.h"

int main(int argc, char** argv) { return static_cast<int>(orva::editor::ejecutar(argc, argv)); }
