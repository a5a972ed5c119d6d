// Built as platform/ code by the layer test: platform/ sits below common/, so this include
// must not resolve, and this file must not compile.
#include "common/registry.h"

int orvaLayerArriba() { return 0; }
