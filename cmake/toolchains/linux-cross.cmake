# SPDX-License-Identifier: MIT
# What every cross toolchain file shares: Debian's cross compilers for the
# GNU triplet CUR_HASH_TRIPLET, its sysroot, and a way to run its programs
# on this machine (CUR_HASH_EMULATOR, a command list; qemu-user by default,
# from the qemu name CUR_HASH_QEMU). A toolchain file sets those and
# CMAKE_SYSTEM_PROCESSOR, then includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CUR_HASH_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CUR_HASH_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CUR_HASH_TRIPLET})

set(CUR_HASH_SYSROOT /usr/${CUR_HASH_TRIPLET})
# Appended, so that a caller can add roots of its own (an install prefix).
list(APPEND CMAKE_FIND_ROOT_PATH ${CUR_HASH_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT DEFINED CUR_HASH_EMULATOR)
  set(CUR_HASH_EMULATOR qemu-${CUR_HASH_QEMU} -L ${CUR_HASH_SYSROOT})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CUR_HASH_EMULATOR})
