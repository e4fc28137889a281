# SPDX-License-Identifier: MIT
# 32-bit big-endian PowerPC Linux, the library's real target.
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CUR_HASH_TRIPLET powerpc-linux-gnu)
set(CUR_HASH_QEMU ppc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
