# Included by the toolchain files of musl targets (Debian's musl-dev for the
# target's architecture), after they set:
#   ROUTER_TARGET_TRIPLE    musl's triple, whose -gcc driver links
#   musl_gnu_triple         the triple of Debian's glibc cross g++ of the same machine
#   musl_flags              machine flags for C and C++
# Programs built here run on the build machine through qemu user emulation
# with musl's loader from /lib.
#
# There is no C++ standard library for musl here: only what needs no C++
# runtime is built for these targets (the deliverables and the controller
# simulator). C++ is compiled by the glibc cross g++ against musl's headers
# and the header-only parts of its libstdc++, and linked by musl's C driver.
# Tests and host tools come from a native build (ROUTER_HOST_BUILD, see
# CMakePresets.json).
set(CMAKE_SYSTEM_NAME Linux)
set(ROUTER_TARGET_LIBC libc.so)
set(ROUTER_TARGET_CXX_RUNTIME OFF)

set(CMAKE_C_COMPILER ${ROUTER_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${musl_gnu_triple}-g++)

set(musl_include /usr/include/${ROUTER_TARGET_TRIPLE})
set(cxx_include /usr/${musl_gnu_triple}/include/c++/12)
execute_process(COMMAND ${musl_gnu_triple}-gcc -print-file-name=include
                OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
# The kernel's user-space headers (linux/, asm/, asm-generic/; the SPI device
# interface among them) are not part of musl's: they come from the cross
# kernel headers, through a directory that holds nothing else, so that no
# glibc header can stand in for a missing musl one.
set(kernel_include ${CMAKE_BINARY_DIR}/kernel-headers)
foreach(dir linux asm asm-generic)
  file(MAKE_DIRECTORY ${kernel_include})
  file(CREATE_LINK /usr/${musl_gnu_triple}/include/${dir} ${kernel_include}/${dir} SYMBOLIC)
endforeach()

# The cross libstdc++ was configured for glibc, and its configuration header
# asks for glibc's version: musl is no glibc of any version.
set(CMAKE_C_FLAGS_INIT "${musl_flags} -idirafter ${kernel_include}")
set(CMAKE_CXX_FLAGS_INIT "${musl_flags} -nostdinc -isystem ${cxx_include} \
-isystem ${cxx_include}/${musl_gnu_triple} -isystem ${musl_include} -isystem ${gcc_include} \
-idirafter ${kernel_include} '-D__GLIBC_PREREQ(major,minor)=0'")
include(${CMAKE_CURRENT_LIST_DIR}/c-driver-link.cmake)

set(CMAKE_FIND_ROOT_PATH /usr/lib/${ROUTER_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
