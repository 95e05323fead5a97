# Cross build for 64-bit Arm Linux with Debian's aarch64-linux-gnu toolchain.
# Programs built here run on the build machine through qemu user emulation,
# with the target's libraries taken from the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROUTER_TARGET_TRIPLE aarch64-linux-gnu)
set(ROUTER_TARGET_SYSROOT /usr/${ROUTER_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${ROUTER_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROUTER_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH ${ROUTER_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's libc must come from the sysroot together with its loader: with
# Debian's arm64 libraries also installed (the target's libcrypt), the shared
# loader cache would otherwise hand out that other libc build, and the two
# do not mix (a forked child hangs). Other libraries, libcrypt among them,
# are still found through the cache.
set(ROUTER_TARGET_EMULATOR qemu-aarch64 -L ${ROUTER_TARGET_SYSROOT}
    -E LD_LIBRARY_PATH=${ROUTER_TARGET_SYSROOT}/lib)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ROUTER_TARGET_EMULATOR})

# GoogleTest is built from source for the target (see cross/FindGTest.cmake).
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/cross)
