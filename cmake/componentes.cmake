# The integrator components: shared libraries with a C interface over one of the suite's
# components, each installed on its own as integrators (and the Debian packages) take them:
#   lib/liborva-<name>.so.<major>       the library; it exports <prefix>* and nothing else
#   include/orva/<name>.h               the C header
#   lib/pkgconfig/orva-<name>.pc        pkg-config: orva-<name>
#   lib/cmake/orva-<name>/              find_package(orva-<name>): target orva::<name>
# The library a host runs with is the install component orva-<name>; what a host is built
# with (header, unversioned link, package files) is orva-<name>-dev, as the Debian packages
# liborva-<name><major> and liborva-<name>-dev split them
# (cmake --install build --component orva-<name> [--component orva-<name>-dev]).
#
# orva_componente_c(<name> VERSION <x.y.z> PREFIX <C symbol prefix> DESCRIPTION <text>
#                   SOURCES <C interface sources> LIBS <the component's static libraries>)
# The header is include/orva/<name>.h of the calling folder. The soname follows the major
# version, which changes only when the C interface breaks.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

function(orva_componente_c name)
  cmake_parse_arguments(A "" "VERSION;PREFIX;DESCRIPTION" "SOURCES;LIBS" ${ARGN})
  set(target orva_${name}_c)
  set(paquete orva-${name})
  add_library(${target} SHARED ${A_SOURCES})
  # The component's static libraries bring their include roots; the layer check applies.
  orva_current_folder(folder)
  set_property(TARGET ${target} PROPERTY ORVA_FOLDER ${folder})
  set_property(TARGET ${target} PROPERTY ORVA_LAYER_CHECKED TRUE)
  set_property(GLOBAL APPEND PROPERTY ORVA_LAYERED_TARGETS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  target_compile_definitions(${target} PRIVATE ORVA_CAPI_BUILDING)
  orva_warnings(${target})
  string(REGEX MATCH "^[0-9]+" major ${A_VERSION})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${paquete} VERSION ${A_VERSION} SOVERSION ${major} EXPORT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Only the C interface leaves the library; the suite's C++ names stay inside it.
  set(mapa ${CMAKE_CURRENT_BINARY_DIR}/${paquete}.map)
  file(WRITE ${mapa} "{\n  global: ${A_PREFIX}*;\n  local: *;\n};\n")
  # Every symbol resolved when the library is linked; but clang's sanitizer runtime comes with
  # the program that loads an instrumented library, not with the library.
  set(sin_indefinidos -Wl,--no-undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(sin_indefinidos)
  endif()
  target_link_options(${target} PRIVATE ${sin_indefinidos} -Wl,--version-script=${mapa})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${mapa})

  # The package files find their prefix from where they lie, so any --prefix works.
  file(RELATIVE_PATH a_prefijo /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  set(pc ${CMAKE_CURRENT_BINARY_DIR}/${paquete}.pc)
  file(WRITE ${pc}
    "prefix=\${pcfiledir}/${a_prefijo}\n"
    "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
    "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n"
    "Name: ${paquete}\n"
    "Description: ${A_DESCRIPTION}\n"
    "Version: ${A_VERSION}\n"
    "Cflags: -I\${includedir}\n"
    "Libs: -L\${libdir} -l${paquete}\n")
  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/${paquete})
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${paquete}Config.cmake)
  file(WRITE ${config}
    "# find_package(${paquete}) for integrators: the target orva::${name}, the shared\n"
    "# library with the C interface <orva/${name}.h>.\n"
    "include(\"\${CMAKE_CURRENT_LIST_DIR}/${paquete}Targets.cmake\")\n")
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${paquete}ConfigVersion.cmake
    VERSION ${A_VERSION} COMPATIBILITY SameMajorVersion)

  install(TARGETS ${target} EXPORT ${paquete}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${paquete}
                  NAMELINK_COMPONENT ${paquete}-dev)
  install(FILES include/orva/${name}.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orva
          COMPONENT ${paquete}-dev)
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${paquete}-dev)
  install(EXPORT ${paquete}Targets NAMESPACE orva:: DESTINATION ${cmakedir}
          COMPONENT ${paquete}-dev)
  install(FILES ${config} ${CMAKE_CURRENT_BINARY_DIR}/${paquete}ConfigVersion.cmake
          DESTINATION ${cmakedir} COMPONENT ${paquete}-dev)
  if(COMMAND orva_describe_component)
    orva_describe_component(${paquete} "${A_DESCRIPTION}"
      "${A_DESCRIPTION}, with a C interface\n(opaque handles, result codes, callbacks as function pointers), for practice\nsoftware that embeds it.")
  endif()
endfunction()

# orva_ejemplo_c(<target> <source> LIBS <component target>): an example program in C, built
# here against the source tree's header; the install test builds it again from the package.
function(orva_ejemplo_c target source)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                             RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/examples)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -pedantic)
  # An instrumented C++ library needs the C++ part of the sanitizer's runtime, which only
  # the C++ driver links in.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  endif()
endfunction()
