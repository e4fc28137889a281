/* SPDX-License-Identifier: MIT */
#ifndef CUR_HASH_H
#define CUR_HASH_H

#include <stddef.h>
#include <stdint.h>

/*
 * The library's version. These three lines are where it is set: the build
 * reads it from here, so a program can test at compile time what it links.
 */
#define CUR_HASH_VERSION_MAJOR 1
#define CUR_HASH_VERSION_MINOR 0
#define CUR_HASH_VERSION_PATCH 0

#define CUR_HASH_STRINGIFY_(x) #x
#define CUR_HASH_VERSION_STRING_(major, minor, patch) \
    CUR_HASH_STRINGIFY_(major) "." CUR_HASH_STRINGIFY_(minor) "." CUR_HASH_STRINGIFY_(patch)
/* "1.0.0": the three numbers above, as a string. */
#define CUR_HASH_VERSION_STRING \
    CUR_HASH_VERSION_STRING_(CUR_HASH_VERSION_MAJOR, CUR_HASH_VERSION_MINOR, CUR_HASH_VERSION_PATCH)

#if defined(__cplusplus) && __cplusplus >= 201103L
#define CUR_HASH_NOEXCEPT noexcept
#else
#define CUR_HASH_NOEXCEPT
#endif

/*
 * CUR_HASH_API marks the routine as the library's interface: default
 * visibility under GCC and clang, so that a library built from the module
 * with -fvisibility=hidden still exports it. Defined before this header is
 * included, it marks the routine otherwise (empty keeps a copy built into
 * another library hidden there).
 */
#ifndef CUR_HASH_API
#if defined(__GNUC__) && __GNUC__ >= 4
#define CUR_HASH_API __attribute__((visibility("default")))
#else
#define CUR_HASH_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Folds count bytes at data into the 32-bit hash value start and returns the
 * result: the System V ELF symbol-hash step over counted bytes, zero bytes
 * included. Calls chain: hashing A from s and then B from that result equals
 * hashing A followed by B from s. A count of 0 reads nothing and returns start
 * unchanged, so data may then be any address, null included.
 */
#if defined(__clang__) && defined(__has_warning)
#if __has_warning("-Wreserved-identifier")
/* The name is the interface: clang's warning on it is silenced here alone. */
#define CUR_HASH_RESERVED_NAME_
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreserved-identifier"
#endif
#endif
CUR_HASH_API uint32_t __hash_more(const void *data, size_t count, uint32_t start) CUR_HASH_NOEXCEPT;
#ifdef CUR_HASH_RESERVED_NAME_
#pragma clang diagnostic pop
#undef CUR_HASH_RESERVED_NAME_
#endif

#ifdef __cplusplus
}
#endif

#undef CUR_HASH_NOEXCEPT

#endif
