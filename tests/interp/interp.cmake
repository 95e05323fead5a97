# interp_test(<target> <sources>...): a GoogleTest executable whose tests
# drive the module in the real interpreter, registered under the name of the
# suite's directory (syslang.ModuleTest.HashOfStrings); include this file
# first.
include_guard(GLOBAL)

function(interp_test target)
  add_executable(${target} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/asan_options.cpp)
  target_link_libraries(${target} PRIVATE interp GTest::gtest_main)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME suite)
  gtest_discover_tests(${target} TEST_PREFIX "${suite}.")
endfunction()
