// SPDX-License-Identifier: MIT
// The other forms of the loop that __hash_more is measured against. Each
// lives in its own translation unit, compiled like the library, so none is
// inlined into a timing loop.
#ifndef CUR_HASH_BENCH_FORMS_H
#define CUR_HASH_BENCH_FORMS_H

#include <stddef.h>
#include <stdint.h>

// The step as documented: shift, add, then fold and clear the top nibble.
uint32_t hash_more_literal(const void *data, size_t count, uint32_t start) noexcept;

// The form most loaders use: fold without clearing, mask once at the end.
uint32_t hash_more_loader(const void *data, size_t count, uint32_t start) noexcept;

// The form loaders use for symbol names: five steps unrolled without a fold,
// then the loaders' loop. It always starts from 0 and ignores start.
uint32_t hash_more_peer(const void *data, size_t count, uint32_t start) noexcept;

// __hash_more with its first five steps as a serial chain of shift and add
// instead of a tree, then the same loop.
uint32_t hash_more_serial(const void *data, size_t count, uint32_t start) noexcept;

// __hash_more with one byte a round on every processor, as it was before
// x86-64 took two bytes a round.
uint32_t hash_more_bytewise(const void *data, size_t count, uint32_t start) noexcept;

// __hash_more as it was with two bytes a round on x86-64 at every length,
// before long input took six.
uint32_t hash_more_pairs(const void *data, size_t count, uint32_t start) noexcept;

#endif
