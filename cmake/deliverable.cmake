# Code that runs inside router programs carries no C++ runtime: no
# exceptions, no RTTI, no thread-safe static guards, and it is linked by the C
# driver so that a stray reference to libstdc++ fails the link instead of
# adding a dependency. Besides the deliverables, the controller simulator,
# which is preloaded into psectl, is built so, for every target's C library.
function(router_no_cxx_runtime target)
  target_compile_options(${target} PRIVATE
    -fno-exceptions "$<$<COMPILE_LANGUAGE:CXX>:-fno-rtti;-fno-threadsafe-statics>")
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
endfunction()

# Router deliverables are also built small, and export only what they must.
# Nothing unwinds their stacks (no exceptions, no backtraces), so they carry no
# unwind tables on any target: x86-64 has none by default, while aarch64, Arm
# and MIPS would each add about an eighth to the deliverables' size.
function(router_deliverable target)
  router_no_cxx_runtime(${target})
  target_compile_options(${target} PRIVATE
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fvisibility=hidden -ffunction-sections -fdata-sections
    $<$<NOT:$<BOOL:${ROUTER_SANITIZE}>>:-Os>)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--as-needed -Wl,-z,relro -Wl,-z,now)
endfunction()
