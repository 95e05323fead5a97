# Router deliverables carry no C++ runtime: no exceptions, no RTTI, no
# thread-safe static guards, and they are linked by the C driver so that a
# stray reference to libstdc++ fails the link instead of adding a dependency.
function(router_deliverable target)
  target_compile_options(${target} PRIVATE
    -fno-exceptions "$<$<COMPILE_LANGUAGE:CXX>:-fno-rtti;-fno-threadsafe-statics>"
    -fno-asynchronous-unwind-tables
    -fvisibility=hidden -ffunction-sections -fdata-sections
    $<$<NOT:$<BOOL:${ROUTER_SANITIZE}>>:-Os>)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed -Wl,-z,relro -Wl,-z,now)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
endfunction()
