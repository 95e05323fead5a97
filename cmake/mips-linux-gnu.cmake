# Cross build for 32-bit big-endian MIPS Linux with Debian's mips-linux-gnu
# toolchain and glibc (Debian has no musl for it). Programs built here run on
# the build machine through qemu user emulation, with the C library taken
# from the cross sysroot.
#
# Built and tested as the musl targets are (musl-cross.cmake): only
# the deliverables and the simulator, linked by the C driver so that any
# reference to the C++ runtime fails the link, tested by the drivers and
# tools of a native build (ROUTER_HOST_BUILD).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)

set(ROUTER_TARGET_TRIPLE mips-linux-gnu)
set(ROUTER_TARGET_SYSROOT /usr/${ROUTER_TARGET_TRIPLE})
set(ROUTER_TARGET_CXX_RUNTIME OFF)

set(CMAKE_C_COMPILER ${ROUTER_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROUTER_TARGET_TRIPLE}-g++)

# 64-bit file offsets and inode numbers, as the router libraries of this
# target are built (scripts/realdeps.sh): a 32-bit glibc's readdir otherwise
# fails with EOVERFLOW on a file system with 64-bit directory offsets, and
# its stat and statvfs on large files and file systems.
# MIPS16e code, as firmware for the MIPS32 cores of routers is built: with the
# 32-bit instruction set syslang.so's text and data take 35,838 bytes, above
# the 32 KiB that a deliverable may take (27,670 as MIPS16e). This target has
# no 16-byte vector registers, so the key code's sixteen-byte folding becomes
# byte-wise code there.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -mips16")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -mips16")
include(${CMAKE_CURRENT_LIST_DIR}/c-driver-link.cmake)

set(CMAKE_FIND_ROOT_PATH ${ROUTER_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mips -L ${ROUTER_TARGET_SYSROOT})
