# Cross build for 64-bit Arm Linux with musl, the C library of the routers
# (Debian's musl-dev:arm64): see musl-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ROUTER_TARGET_TRIPLE aarch64-linux-musl)
set(musl_gnu_triple aarch64-linux-gnu)
# Without -mno-outline-atomics gcc calls a libgcc helper that needs
# __getauxval, which musl does not have.
set(musl_flags -mno-outline-atomics)
include(${CMAKE_CURRENT_LIST_DIR}/musl-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
