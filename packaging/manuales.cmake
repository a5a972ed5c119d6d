# Manual pages: help2man turns each program's --help (the one text, kept in the program's
# code) into a page, with the sections an installation adds (files, folders,
# environment) from man/<program>.h2m. Pages are named orva-<program>(1), so the suite's
# "editor" or "launcher" never takes the name of a system command's page.
find_program(HELP2MAN_PROGRAM help2man)
# Pages come from the plain build; a sanitizer build's programs may report on their way out.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()
if(NOT HELP2MAN_PROGRAM)
  message(STATUS "help2man not found: no manual pages (scripts/setup.sh installs it)")
  return()
endif()

# program  summary for NAME
set(_manuales
    "launcher|tray launcher of the ORVA client suite: finds request files and starts the engine"
    "interface|engine of the ORVA client suite: sends one request file and writes its answer"
    "actualizador|updater of the ORVA client suite: installs what the update server has newer"
    "setupdesk|configuration manager of an ORVA client installation"
    "editor|interface settings editor of the ORVA client suite: terminals and exchange files"
    "relayset|proxy settings of the ORVA client suite's HTTP senders"
    "orva-reg|reads and writes the ORVA client suite's settings store"
    "orva-ras|set-up tool of the ORVA client suite's dial-up stand-in"
    "orva-firmar|signs the ORVA update server's manifest folders")
set(_paginas)
foreach(entrada IN LISTS _manuales)
  string(REPLACE "|" ";" partes "${entrada}")
  list(GET partes 0 programa)
  list(GET partes 1 resumen)
  if(NOT TARGET ${programa})
    continue()
  endif()
  set(pagina orva-${programa})
  string(REGEX REPLACE "^orva-orva-" "orva-" pagina "${pagina}")
  set(salida ${CMAKE_CURRENT_BINARY_DIR}/man/${pagina}.1)
  # The sections name the installation's folders as this build installs them.
  set(extra ${CMAKE_CURRENT_BINARY_DIR}/man/${programa}.h2m)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${programa}.h2m ${extra} @ONLY)
  # The version is the suite's: the build's line of --version has no place in the page.
  set(opciones --no-info --section=1 --locale=C.UTF-8 "--name=${resumen}"
               "--version-string=${PROJECT_VERSION}" "--source=ORVA ${PROJECT_VERSION}"
               "--manual=ORVA client suite" --include=${extra} --output=${salida})
  add_custom_command(
    OUTPUT ${salida}.gz
    # A page's date is its sources' (the commit's), not the day it was built.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORVA_EPOCA}
            ${HELP2MAN_PROGRAM} ${opciones} $<TARGET_FILE:${programa}>
    COMMAND ${GZIP_PROGRAM} -9nf ${salida}
    DEPENDS ${programa} ${extra}
    COMMENT "Manual page ${pagina}(1)" VERBATIM)
  list(APPEND _paginas ${salida}.gz)
endforeach()
add_custom_target(orva_manuales ALL DEPENDS ${_paginas})
install(FILES ${_paginas} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${_suite})
