# The layers test: in the build folder BUILD, a downward include compiles and a deliberate
# upward one (platform/ code including a common/ header) fails for want of the header.
#   cmake -DBUILD=<build dir> -P check.cmake
foreach(probe abajo arriba)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target orva_layer_${probe}
                  RESULT_VARIABLE rc_${probe} OUTPUT_VARIABLE out_${probe}
                  ERROR_VARIABLE out_${probe})
endforeach()
if(NOT rc_abajo EQUAL 0)
  message(FATAL_ERROR "common/ code including platform/paths.h did not compile:\n${out_abajo}")
endif()
if(rc_arriba EQUAL 0)
  message(FATAL_ERROR "platform/ code including common/registry.h compiled: the layers are "
                      "not enforced")
endif()
# GCC: "common/registry.h: No such file or directory"; clang: "'common/registry.h' file not found".
if(NOT out_arriba MATCHES "common/registry.h'?(: No such file or directory| file not found)")
  message(FATAL_ERROR "the upward include failed for another reason:\n${out_arriba}")
endif()
message(STATUS "upward include refused: common/registry.h is not visible to platform/")
