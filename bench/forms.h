// SPDX-License-Identifier: MIT
// The forms of the loop that the benchmark times, __hash_more first. Each
// other form lives in its own translation unit, compiled like the library,
// so none is inlined into a timing loop; each has C linkage, so that its
// symbol is its function's name.
#ifndef CUR_HASH_BENCH_FORMS_H
#define CUR_HASH_BENCH_FORMS_H

#include "cur_hash.h"

#include <stddef.h>
#include <stdint.h>

// X(name, function, starts, description), one line a form. starts is
// any_start for a form that every table times, or start0_only for one timed
// only where each call starts from 0. The scripts read this list too
// (bench/forms.awk), so each entry stays on one line.
#define CUR_HASH_BENCH_FORMS(X) \
    X(cur_hash, __hash_more, any_start, "the library's routine") \
    X(bytewise, hash_more_bytewise, any_start, "__hash_more with one byte a round on every processor, built from the library's own source") \
    X(pairs, hash_more_pairs, any_start, "__hash_more with two bytes a round at every length on x86-64, without the rounds of six") \
    X(literal, hash_more_literal, any_start, "the step written literally: shift, add, then fold and clear the top nibble") \
    X(loader, hash_more_loader, any_start, "the form most loaders use: fold without clearing, mask once at the end") \
    X(serial, hash_more_serial, start0_only, "__hash_more with its first five steps as a serial chain of shift and add instead of a tree") \
    X(peer, hash_more_peer, start0_only, "the form loaders use for symbol names: five steps unrolled without a fold, then the loaders' loop; it ignores start")

#define CUR_HASH_BENCH_DECLARE(name, function, starts, description) \
    extern "C" uint32_t function(const void *data, size_t count, uint32_t start) noexcept;
CUR_HASH_BENCH_FORMS(CUR_HASH_BENCH_DECLARE)
#undef CUR_HASH_BENCH_DECLARE

#endif
