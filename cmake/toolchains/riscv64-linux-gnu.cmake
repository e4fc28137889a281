# SPDX-License-Identifier: MIT
# 64-bit little-endian RISC-V Linux.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CUR_HASH_TRIPLET riscv64-linux-gnu)
set(CUR_HASH_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
