# Where `cmake --install` and the Debian packages (packaging/CMakeLists.txt) put the suite,
# and the helpers every folder's install rules use. platform/paths reads the same folders:
# programs found in ORVA_DIR_PROGRAMAS keep their state and logs in the next two and their
# locks in ORVA_DIR_EJECUCION; programs anywhere else (a copy of bin/) keep them beside
# themselves.
#
#   orva_install_programs(<target>...)     programs of the client suite
#   orva_install_files(<file>...)          files shipped beside the programs
#   orva_describe_component(<component> <summary> <description>)
#       the Debian packages' description of an integrator component: a summary line and
#       a text of lines up to 79 characters, without quotes or semicolons; the runtime
#       and "-dev" packages each add what they hold
#
# Install components: "orva" is the client suite. Any other component becomes an
# integrator package of its own: "<c>" the runtime library (lib<c><soversion> when a shared
# library target has OUTPUT_NAME <c>), "<c>-dev" its headers, pkg-config and CMake files.
# Libraries go where Debian's loader and pkg-config look for this architecture's, under
# any prefix (GNUInstallDirs gives that folder only for the prefix /usr).
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib/<architecture>)")
endif()
include(GNUInstallDirs)

set(ORVA_DIR_PROGRAMAS /opt/orva CACHE PATH
    "Folder of the installed programs (absolute; the package keeps the suite there)")
set(ORVA_DIR_ESTADO /var/lib/orva CACHE PATH
    "Writable state of the installed suite: settings stores, exchange folders, downloads")
set(ORVA_DIR_LOG /var/log/orva CACHE PATH "Logs of the installed suite")
set(ORVA_DIR_EJECUCION /run/orva CACHE PATH
    "Runtime folder the installed programs share (single-instance locks)")
foreach(_dir ORVA_DIR_PROGRAMAS ORVA_DIR_ESTADO ORVA_DIR_LOG ORVA_DIR_EJECUCION)
  if(NOT IS_ABSOLUTE "${${_dir}}")
    message(FATAL_ERROR "${_dir} must be an absolute path, not \"${${_dir}}\"")
  endif()
endforeach()

set(ORVA_COMPONENTE_SUITE orva)

function(orva_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${ORVA_DIR_PROGRAMAS}
          COMPONENT ${ORVA_COMPONENTE_SUITE})
  set_property(GLOBAL APPEND PROPERTY ORVA_PROGRAMAS_INSTALADOS ${ARGN})
endfunction()

function(orva_install_files)
  install(FILES ${ARGN} DESTINATION ${ORVA_DIR_PROGRAMAS} COMPONENT ${ORVA_COMPONENTE_SUITE})
endfunction()

function(orva_describe_component component summary description)
  set_property(GLOBAL PROPERTY ORVA_RESUMEN_${component} "${summary}")
  set_property(GLOBAL PROPERTY ORVA_DESCRIPCION_${component} "${description}")
endfunction()
