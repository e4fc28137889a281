# SPDX-License-Identifier: MIT
# 64-bit big-endian IBM Z Linux.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CUR_HASH_TRIPLET s390x-linux-gnu)
set(CUR_HASH_QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
