# ucode_host_test(<target> <sources>...): a GoogleTest executable whose
# tests drive the module through the test host (include this file first).
include_guard(GLOBAL)

function(ucode_host_test target)
  add_executable(${target} ${ARGN} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/asan_options.cpp)
  target_link_libraries(${target} PRIVATE ucode_host GTest::gtest_main)
  gtest_discover_tests(${target})
endfunction()
