# Runs `cmake --install` of BUILD_DIR into STAGE_DIR (as DESTDIR, with PREFIX)
# and compares what arrives with EXPECTED (paths relative to the prefix).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE_DIR}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${out}${err}")
endif()

set(root ${STAGE_DIR}${PREFIX})
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
file(GLOB_RECURSE outside LIST_DIRECTORIES false RELATIVE ${STAGE_DIR} ${STAGE_DIR}/*)
list(SORT found)
set(want ${EXPECTED})
list(SORT want)
list(LENGTH outside outside_count)
list(LENGTH found found_count)
if(NOT found STREQUAL want OR NOT outside_count EQUAL found_count)
  message(FATAL_ERROR "installed files differ\n  expected: ${want}\n  found under ${PREFIX}: ${found}\n"
                      "  found in the stage: ${outside}")
endif()

foreach(file IN LISTS want)
  # Programs must be executable; shared objects need only be readable.
  if(file MATCHES "(^|/)s?bin/")
    execute_process(COMMAND test -x ${root}/${file} RESULT_VARIABLE not_executable)
    if(not_executable)
      message(FATAL_ERROR "${file} is not executable")
    endif()
  endif()
  # Only ELF files have a dynamic section; scripts and data files are skipped.
  file(READ ${root}/${file} magic LIMIT 4 HEX)
  if(READELF AND magic STREQUAL "7f454c46")
    execute_process(COMMAND ${READELF} -d ${root}/${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${file}: readelf failed")
    endif()
    if(dynamic MATCHES "\\((RPATH|RUNPATH)\\)[^\n]*\\[([^]\n]*)\\]")
      message(FATAL_ERROR "${file} keeps a run-time search path: ${CMAKE_MATCH_2}")
    endif()
  endif()
  message(STATUS "installed ${PREFIX}/${file}")
endforeach()
