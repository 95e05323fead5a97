# Cross build for 64-bit Arm Linux with musl, the C library of the routers
# (Debian's musl-dev:arm64). Programs built here run on the build machine
# through qemu user emulation with musl's loader, /lib/ld-musl-aarch64.so.1.
#
# There is no C++ standard library for musl here: only what needs no C++
# runtime is built for this target (the deliverables and the controller
# simulator). C++ is compiled by Debian's aarch64 g++ against musl's headers
# and the header-only parts of the cross libstdc++, and linked by musl's C
# driver, so any reference to the C++ runtime fails the link. Tests and host
# tools come from a native build (ROUTER_HOST_BUILD, see CMakePresets.json).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROUTER_TARGET_TRIPLE aarch64-linux-musl)
set(ROUTER_TARGET_LIBC libc.so)
set(ROUTER_TARGET_CXX_RUNTIME OFF)

set(CMAKE_C_COMPILER aarch64-linux-musl-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(musl_include /usr/include/aarch64-linux-musl)
set(cxx_include /usr/aarch64-linux-gnu/include/c++/12)
execute_process(COMMAND aarch64-linux-gnu-gcc -print-file-name=include
                OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
# The kernel's user-space headers (linux/, asm/, asm-generic/; the SPI device
# interface among them) are not part of musl's: they come from the cross
# kernel headers, through a directory that holds nothing else, so that no
# glibc header can stand in for a missing musl one.
set(kernel_include ${CMAKE_BINARY_DIR}/kernel-headers)
foreach(dir linux asm asm-generic)
  file(MAKE_DIRECTORY ${kernel_include})
  file(CREATE_LINK /usr/aarch64-linux-gnu/include/${dir} ${kernel_include}/${dir} SYMBOLIC)
endforeach()

# Without -mno-outline-atomics gcc calls a libgcc helper that needs
# __getauxval, which musl does not have. The cross libstdc++ was configured
# for glibc, and its configuration header asks for glibc's version: musl is
# no glibc of any version.
set(CMAKE_C_FLAGS_INIT "-mno-outline-atomics -idirafter ${kernel_include}")
set(CMAKE_CXX_FLAGS_INIT "-mno-outline-atomics -nostdinc -isystem ${cxx_include} \
-isystem ${cxx_include}/aarch64-linux-gnu -isystem ${musl_include} -isystem ${gcc_include} \
-idirafter ${kernel_include} '-D__GLIBC_PREREQ(major,minor)=0'")
# Every C++ target is linked by musl's C driver.
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_C_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY
    "<CMAKE_C_COMPILER> <CMAKE_SHARED_LIBRARY_CXX_FLAGS> <LANGUAGE_COMPILE_FLAGS> <LINK_FLAGS> <CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS> <SONAME_FLAG><TARGET_SONAME> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_SHARED_MODULE ${CMAKE_CXX_CREATE_SHARED_LIBRARY})

set(CMAKE_FIND_ROOT_PATH /usr/lib/${ROUTER_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
