# Writes OUT, the source that names the build: FIJA when given, else the commit checked out
# in SRC, else "desconocida". The file is rewritten only when its text changes, so a build
# from the same commit relinks nothing.
if(FIJA)
  set(id "${FIJA}")
else()
  execute_process(COMMAND git -C "${SRC}" rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE id ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE falla)
  if(falla OR id STREQUAL "")
    set(id desconocida)
  endif()
endif()
set(texto "// Written by platform/version/compilacion.cmake on every build.
namespace orva::version {
extern const char* const kCompilacion;
const char* const kCompilacion = \"${id}\";
}  // namespace orva::version
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" antes)
endif()
if(NOT antes STREQUAL texto)
  file(WRITE "${OUT}" "${texto}")
endif()
