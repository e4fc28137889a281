# SPDX-License-Identifier: MIT
# 32-bit big-endian Motorola 68000 Linux.
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(CUR_HASH_TRIPLET m68k-linux-gnu)
set(CUR_HASH_QEMU m68k)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
