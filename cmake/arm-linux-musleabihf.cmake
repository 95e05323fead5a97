# Cross build for 32-bit Arm Linux (ARMv7, hard float) with musl (Debian's
# musl-dev:armhf): see musl-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ROUTER_TARGET_TRIPLE arm-linux-musleabihf)
set(musl_gnu_triple arm-linux-gnueabihf)
set(musl_flags "")
include(${CMAKE_CURRENT_LIST_DIR}/musl-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)
