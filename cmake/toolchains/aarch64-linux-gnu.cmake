# SPDX-License-Identifier: MIT
# 64-bit little-endian ARM Linux.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CUR_HASH_TRIPLET aarch64-linux-gnu)
set(CUR_HASH_QEMU aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
