// SPDX-License-Identifier: MIT
// The library itself, built with two bytes a round on x86-64 at every
// length, as it was before long input took six, and under another name: what
// the rounds of six are timed against. Elsewhere it is the byte loop, as in
// the library.
#define CUR_HASH_PAIRS_ONLY 1
#define __hash_more hash_more_pairs
#include "../lib/cur_hash.cpp"
