# SPDX-License-Identifier: MIT
# 64-bit big-endian SPARC Linux.
set(CMAKE_SYSTEM_PROCESSOR sparc64)
set(CUR_HASH_TRIPLET sparc64-linux-gnu)
set(CUR_HASH_QEMU sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
