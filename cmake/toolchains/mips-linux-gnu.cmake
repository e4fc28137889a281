# SPDX-License-Identifier: MIT
# 32-bit big-endian MIPS Linux.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CUR_HASH_TRIPLET mips-linux-gnu)
set(CUR_HASH_QEMU mips)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
