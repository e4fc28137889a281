# SPDX-License-Identifier: MIT
# 32-bit big-endian PA-RISC Linux.
set(CMAKE_SYSTEM_PROCESSOR hppa)
set(CUR_HASH_TRIPLET hppa-linux-gnu)
set(CUR_HASH_QEMU hppa)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
