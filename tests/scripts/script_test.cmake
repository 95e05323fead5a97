# ucode_script_test(<name> <script> [ARG...]): a test that runs <script> in the
# real interpreter of this build (under the emulator in a cross build), with
# the built syslang.so and this directory (the checks of expect.uc) on the
# module search path. The script's exit status is the result.
include_guard(GLOBAL)

function(ucode_script_test name script)
  add_test(NAME ${name}
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${UCODE_PROGRAM}
                   -L $<TARGET_FILE_DIR:syslang> -L ${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${script} ${ARGN}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
