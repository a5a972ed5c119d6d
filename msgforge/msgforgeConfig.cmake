# find_package(msgforge) for integrators. Targets:
#   msgforge::msgforge  the C++ classes (<msgforge/isomessage.h>, <msgforge/tknmessage.h>)
#                       and the C interface, linked statically; C++17 or later
#   msgforge::c         the shared library with the C interface (<msgforge.h>) only
include("${CMAKE_CURRENT_LIST_DIR}/msgforgeTargets.cmake")
