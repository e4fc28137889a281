// SPDX-License-Identifier: MIT
// The library itself, built with one byte a round on every processor and
// under another name, so that the two-byte loop of x86-64 is timed against
// the very code it replaces.
#define CUR_HASH_BYTEWISE 1
#define __hash_more hash_more_bytewise
#include "../lib/cur_hash.cpp"
