# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P check_without_gtest.cmake
# Configures the source tree as a machine without GoogleTest would (every
# find_package(GTest) disabled) and checks that the product is still built
# and that configure says the tests are left out.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure without GoogleTest failed:\n${output}${errors}")
endif()
if(NOT output MATCHES "GoogleTest is not installed: the tests are left out")
  message(FATAL_ERROR "configure without GoogleTest does not say that the tests are left out:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -L -N ${WORK_DIR} OUTPUT_VARIABLE cache)
if(NOT cache MATCHES "QLCS_TESTS:BOOL=OFF")
  message(FATAL_ERROR "QLCS_TESTS is not off without GoogleTest:\n${cache}")
endif()
# The product's targets are there, no test's.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target help OUTPUT_VARIABLE targets)
foreach(product qlconv qlcs qlutil qlcs_engine)
  if(NOT targets MATCHES "(^|\n)${product}[:\n ]")
    message(FATAL_ERROR "no target ${product} without GoogleTest:\n${targets}")
  endif()
endforeach()
if(targets MATCHES "_tests[:\n ]")
  message(FATAL_ERROR "test targets without GoogleTest:\n${targets}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
