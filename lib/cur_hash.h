#ifndef CUR_HASH_H
#define CUR_HASH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define CUR_HASH_NOEXCEPT noexcept
extern "C" {
#else
#define CUR_HASH_NOEXCEPT
#endif

/*
 * Folds count bytes at data into the 32-bit hash value start and returns the
 * result: the System V ELF symbol-hash step over counted bytes, zero bytes
 * included. Calls chain: hashing A from s and then B from that result equals
 * hashing A followed by B from s. A count of 0 reads nothing and returns start
 * unchanged, so data may then be any address, null included.
 */
uint32_t __hash_more(const void *data, size_t count, uint32_t start) CUR_HASH_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#undef CUR_HASH_NOEXCEPT

#endif
