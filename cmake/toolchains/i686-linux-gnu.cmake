# SPDX-License-Identifier: MIT
# 32-bit little-endian x86 Linux. This machine runs such programs itself,
# through the target's own loader and libraries, so no emulator is needed;
# under qemu-i386 a fork in a dynamically linked program hangs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CUR_HASH_TRIPLET i686-linux-gnu)
set(CUR_HASH_EMULATOR /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
