# SPDX-License-Identifier: MIT
# 64-bit big-endian PowerPC Linux (ELFv1, with function descriptors).
set(CMAKE_SYSTEM_PROCESSOR ppc64)
set(CUR_HASH_TRIPLET powerpc64-linux-gnu)
set(CUR_HASH_QEMU ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
