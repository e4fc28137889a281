# SPDX-License-Identifier: MIT
# 64-bit little-endian PowerPC Linux (ELFv2).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CUR_HASH_TRIPLET powerpc64le-linux-gnu)
set(CUR_HASH_QEMU ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
