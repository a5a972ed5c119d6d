# Shared helpers for the suite's folders: orva_library, orva_program, orva_test, orva_bench
# (every target built through them gets the warnings and the layer of its folder).

# Warnings for our own code only, as errors; third-party headers come in as SYSTEM. The
# sanitizer builds turn ORVA_WERROR off: GCC's flow warnings (-Wmaybe-uninitialized inside
# libstdc++'s <regex>, ...) misfire on instrumented code, and the plain build has already
# held our code to them.
option(ORVA_WERROR "Compiler warnings are errors in our own code" ON)
function(orva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ---- Layers (the table is cmake/layers.cmake) ----

# orva_layer(<folder> [USES <folder>...]): the folders <folder>'s code may use.
function(orva_layer folder)
  cmake_parse_arguments(A "" "" "USES" ${ARGN})
  set_property(GLOBAL PROPERTY ORVA_LAYER_${folder} "${A_USES}")
  set_property(GLOBAL APPEND PROPERTY ORVA_LAYERS ${folder})
endfunction()

# Every folder a folder may use, through the folders it uses.
function(orva_layer_closure folder out)
  get_property(known GLOBAL PROPERTY ORVA_LAYERS)
  if(NOT folder IN_LIST known)
    message(FATAL_ERROR "${folder}/ has no layer: add orva_layer(${folder} USES ...) to "
                        "cmake/layers.cmake")
  endif()
  set(seen)
  set(pending ${folder})
  while(pending)
    list(POP_FRONT pending f)
    get_property(uses GLOBAL PROPERTY ORVA_LAYER_${f})
    foreach(u IN LISTS uses)
      if(NOT u IN_LIST seen)
        list(APPEND seen ${u})
        list(APPEND pending ${u})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${folder})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# build/include/<folder>, where "<folder>/..." and nothing else of ours resolves.
function(orva_include_root folder out)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The folder of the CMakeLists.txt being read: the first part of its path.
function(orva_current_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Gives target the include roots of folder and of the folders it may use; with EXTRA, of
# more folders (tests: the sandbox and testing/). Records the folder for the link check.
function(orva_layer_includes target folder)
  cmake_parse_arguments(A "" "" "EXTRA" ${ARGN})
  orva_layer_closure(${folder} uses)
  orva_include_root(${folder} own)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY"
     OR type STREQUAL "OBJECT_LIBRARY")
    target_include_directories(${target} PUBLIC ${own})
  else()
    target_include_directories(${target} PRIVATE ${own})
  endif()
  foreach(u IN LISTS uses A_EXTRA)
    orva_include_root(${u} root)
    target_include_directories(${target} PRIVATE ${root})
  endforeach()
  set_property(TARGET ${target} PROPERTY ORVA_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY ORVA_LAYERED_TARGETS ${target})
endfunction()

# Called once every folder is read: a library or program that links a library of a folder
# its layer may not use is an error, named with both folders.
function(orva_check_layers)
  get_property(targets GLOBAL PROPERTY ORVA_LAYERED_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(folder ${t} ORVA_FOLDER)
    get_target_property(checked ${t} ORVA_LAYER_CHECKED)
    if(NOT checked)
      continue()
    endif()
    orva_layer_closure(${folder} uses)
    get_target_property(libs ${t} LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      if(TARGET ${lib})
        get_target_property(other ${lib} ORVA_FOLDER)
        if(other AND NOT other STREQUAL folder AND NOT other IN_LIST uses)
          message(FATAL_ERROR "${t} (${folder}/) links ${lib} (${other}/), which its layer may "
                              "not use; see cmake/layers.cmake")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# orva_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(orva_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  orva_current_folder(folder)
  orva_layer_includes(${name} ${folder})
  set_property(TARGET ${name} PROPERTY ORVA_LAYER_CHECKED TRUE)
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
  orva_current_folder(folder)
  orva_layer_includes(${name} ${folder})
  # Helper programs of a folder's tests are tests' code, not the folder's.
  if(NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/(tests|bench)$")
    set_property(TARGET ${name} PROPERTY ORVA_LAYER_CHECKED TRUE)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  orva_warnings(${name})
endfunction()

# orva_lean_start(program): for a program started once per request, which spends most of its
# short life in the dynamic loader. Its C++ runtime is linked in, so there is no libstdc++ to
# load and relocate (the engine: 13 % fewer instructions per run; docs/performance.md). Only
# for programs that load no C++ shared library (Qt, our components), which would bring a
# second copy of the runtime; not under the sanitizers, whose runtimes expect the shared one.
function(orva_lean_start target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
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
  orva_current_folder(folder)
  orva_layer_includes(${name} ${folder} EXTRA sandbox testing)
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
  orva_current_folder(folder)
  orva_layer_includes(${name} ${folder} EXTRA sandbox testing)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  orva_warnings(${name})
endfunction()
