# Checks the dynamic symbols and dependencies of libuci.so.
# Usage: cmake -DNM=nm -DREADELF=readelf -DLIB=libuci.so -P check_symbols.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../exported_symbols.cmake)
exported_symbols(${NM} ${LIB} exported)
set(api uci_alloc_context uci_free_context uci_load uci_lookup_next uci_set_confdir uci_set_savedir)
if(NOT exported STREQUAL api)
  message(FATAL_ERROR "exported symbols: ${exported}\nexpected: ${api}")
endif()

execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE undefined)
foreach(fn stat open flock fdopen)
  if(NOT undefined MATCHES "[ \n]${fn}(@|\n)")
    message(FATAL_ERROR "package files must be opened with ${fn}(); not imported:\n${undefined}")
  endif()
endforeach()
if(undefined MATCHES "[ \n]fopen(64)?(@|\n)")
  message(FATAL_ERROR "package files must not be opened with fopen()")
endif()

execute_process(COMMAND ${READELF} -d ${LIB} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "libstdc\\+\\+|libgcc_s")
  message(FATAL_ERROR "libuci.so depends on the C++ runtime:\n${dynamic}")
endif()
if(NOT dynamic MATCHES "SONAME\\)[^\n]*\\[libuci\\.so\\]")
  message(FATAL_ERROR "libuci.so has the wrong SONAME:\n${dynamic}")
endif()
message(STATUS "libuci.so: exports ${exported}")
