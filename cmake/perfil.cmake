# The deployment profile: the network operator's addresses and numbers, set once at build
# time and generated into one header (orva/despliegue.h) that every program reads.
#
#   cmake -S . -B build -DORVA_PERFIL=/path/to/red.cmake       a profile file that set()s them
#   cmake -S . -B build -DORVA_AUTORIZADOR=https://aut.red.ar   or any of them one by one
#
# Their defaults are reserved names that can never resolve (the ".invalid" top-level domain,
# RFC 6761) and empty telephone lines: a build nobody configured sends nothing anywhere.
set(ORVA_PERFIL "" CACHE FILEPATH "Deployment profile: a CMake file that sets the ORVA_* addresses")
if(ORVA_PERFIL)
  if(NOT EXISTS "${ORVA_PERFIL}")
    message(FATAL_ERROR "ORVA_PERFIL: no such file: ${ORVA_PERFIL}")
  endif()
  include("${ORVA_PERFIL}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORVA_PERFIL}")
endif()

# name, default, what it is
set(_orva_perfil_valores
  "ORVA_PERFIL_NOMBRE|sin configurar|Name of the profile, shown by --version"
  "ORVA_AUTORIZADOR|https://autorizador.orva.invalid|Authorizer's public base address (the engine's \"hosts\" default)"
  "ORVA_SERVIDOR_PRODUCCION|http://produccion.orva.invalid|Production server base address (editor)"
  "ORVA_SERVIDOR_PRUEBAS|http://pruebas.orva.invalid|Test server base address (editor)"
  "ORVA_SERVIDOR_PUBLICO|http://www.orva.invalid|The network's public server (editor)"
  "ORVA_ACTUALIZACIONES|https://actualizaciones.orva.invalid|Update server base address, scheme and host"
  "ORVA_TABLAS|https://tablas.orva.invalid|Table server base address (table synchronisation)"
  "ORVA_TELEFONO_SOPORTE||Support desk's telephone (printed configuration sheet)"
  "ORVA_FAX_SOPORTE||Support desk's fax (printed configuration sheet)")

foreach(entrada IN LISTS _orva_perfil_valores)
  string(REPLACE "|" ";" partes "${entrada}")
  list(GET partes 0 nombre)
  list(GET partes 1 defecto)
  list(GET partes 2 texto)
  if(NOT DEFINED ${nombre})
    set(${nombre} "${defecto}")
  endif()
  set(${nombre} "${${nombre}}" CACHE STRING "${texto}")
  # The values become C++ string literals: nothing that would end one early.
  if("${${nombre}}" MATCHES "[\"\\\\]" OR "${${nombre}}" MATCHES "\n")
    message(FATAL_ERROR "${nombre}: quotes, backslashes and line breaks are not allowed: "
                        "${${nombre}}")
  endif()
endforeach()

# The update server is named by scheme and host; its two uses add their own paths.
string(REGEX REPLACE "/+$" "" ORVA_ACTUALIZACIONES_BASE "${ORVA_ACTUALIZACIONES}")
set(ORVA_VERSION_TEXTO "${PROJECT_VERSION}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/despliegue.h.in
               ${CMAKE_BINARY_DIR}/generated/orva/despliegue.h @ONLY)
message(STATUS "Deployment profile: ${ORVA_PERFIL_NOMBRE} (authorizer ${ORVA_AUTORIZADOR})")
