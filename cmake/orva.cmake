# Shared helpers for the suite's folders.

# Warnings for our own code only; third-party headers come in as SYSTEM.
function(orva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# orva_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(orva_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  orva_warnings(${name})
endfunction()

# orva_program(name SOURCES ... LIBS ...)
function(orva_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if("orva_testing" IN_LIST A_LIBS)
    message(FATAL_ERROR "${name}: orva_testing is for tests only, never linked into a program")
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  orva_warnings(${name})
endfunction()

set(ORVA_TEST_OUTPUT ${CMAKE_BINARY_DIR}/test-output)
file(MAKE_DIRECTORY ${ORVA_TEST_OUTPUT})

# orva_test(name SOURCES ... LIBS ... [LABELS ...]): one GoogleTest binary, its cases
# registered with CTest one by one.
function(orva_test name)
  if(NOT ORVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  orva_warnings(${name})
  include(GoogleTest)
  # The built programs, and one folder for what people look at afterwards (screenshots,
  # PDFs): see testing/salida.h.
  # PROPERTIES flattens lists, so each variable goes in a property of its own.
  set(props ENVIRONMENT "ORVA_BIN=${CMAKE_BINARY_DIR}/bin"
            ENVIRONMENT_MODIFICATION "ORVA_TEST_OUTPUT=set:${ORVA_TEST_OUTPUT}")
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
endfunction()

# orva_bench(name SOURCES ... LIBS ...): a Google Benchmark binary in build/bench.
function(orva_bench name)
  if(NOT ORVA_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  orva_warnings(${name})
endfunction()
