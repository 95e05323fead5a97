# interp_test(<target> <sources>...): a GoogleTest executable whose tests
# drive the module in the real interpreter (include this file first).
include_guard(GLOBAL)

function(interp_test target)
  add_executable(${target} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/asan_options.cpp)
  target_link_libraries(${target} PRIVATE interp GTest::gtest_main)
  gtest_discover_tests(${target})
endfunction()
