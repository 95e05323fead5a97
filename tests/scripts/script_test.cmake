# ucode_script_test(<name> <script> [ARG...]): a test that runs <script> in the
# real interpreter of this build (under the emulator in a cross build), with
# the built syslang.so and this directory (the checks of expect.uc) on the
# module search path. The script's exit status is the result; 77 means
# skipped (expect.uc's skip()). ROUTER_TEST_EMULATOR names the emulator, if
# any, to the script.
# UCODE_SCRIPT_COMMAND is that command without the script, for tests whose
# script runs further scripts.
# The command is set in every directory that includes this file (the guard
# below would leave it unset in all but the first), the function once.
set(UCODE_SCRIPT_COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${UCODE_PROGRAM}
    -L $<TARGET_FILE_DIR:syslang> -L ${CMAKE_CURRENT_LIST_DIR})
include_guard(GLOBAL)

function(ucode_script_test name script)
  add_test(NAME ${name} COMMAND ${UCODE_SCRIPT_COMMAND} ${script} ${ARGN}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77
                       ENVIRONMENT "ROUTER_TEST_EMULATOR=${emulator}")
endfunction()
