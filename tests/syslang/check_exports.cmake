# Checks what syslang.so exports: the entry point, its weakly bound
# initialiser and the plural parser's C interface, nothing else.
# Usage: cmake -DNM=nm -DMODULE=syslang.so -P check_exports.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../exported_symbols.cmake)
exported_symbols(${NM} ${MODULE} exported)
if(NOT exported_kind_uc_module_init STREQUAL "W")
  message(FATAL_ERROR "uc_module_init must be weakly bound, found kind ${exported_kind_uc_module_init}")
endif()
if(NOT exported_kind_uc_module_entry STREQUAL "T")
  message(FATAL_ERROR "uc_module_entry must be a global function, found kind ${exported_kind_uc_module_entry}")
endif()
set(expected pluralParse pluralParseAlloc pluralParseFree uc_module_entry uc_module_init)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported symbols: ${exported}\nexpected: ${expected}")
endif()
