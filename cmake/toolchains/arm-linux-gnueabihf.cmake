# SPDX-License-Identifier: MIT
# 32-bit little-endian ARM Linux, hard-float EABI.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CUR_HASH_TRIPLET arm-linux-gnueabihf)
set(CUR_HASH_QEMU arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
