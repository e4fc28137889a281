/* SPDX-License-Identifier: MIT */
/*
 * Values that __hash_more gives, for the consumers to check against the
 * library they are linked with: each picks out a way of building it wrong
 * (bytes read as signed, the zero byte skipped, the start value cut to
 * fewer bits, the carry out of bit 31 kept, pieces that do not chain). The
 * same table serves the C and the C++ consumer.
 */
#ifndef CUR_HASH_CONSUMER_CASES_H
#define CUR_HASH_CONSUMER_CASES_H

#include <stddef.h>
#include <stdint.h>

struct consumer_case {
    const char *name;
    const char *data;
    size_t count;
    uint32_t start;
    uint32_t want;
};

static const struct consumer_case consumer_cases[] = {
    {"\"abc\"", "abc", 3, 0, 0x00006783},
    {"\"ab\"", "ab", 2, 0, 0x00000672},
    {"\"abcdefgh\"", "abcdefgh", 8, 0, 0x089ABAA8},
    {"\"defgh\" from the value of \"abc\"", "defgh", 5, 0x00006783, 0x089ABAA8},
    {"byte 0xff", "\xff", 1, 0, 0x000000FF},
    {"bytes 0x80 0x81 0xfe", "\x80\x81\xfe", 3, 0, 0x0000890E},
    {"\"a\", 0, \"b\"", "a\0b", 3, 0, 0x00006162},
    {"byte 0x10 from 0x0fffffff", "\x10", 1, 0x0FFFFFFF, 0},
    {"\"a\" from 0xffffffff", "a", 1, 0xFFFFFFFF, 0x00000051},
    {"\"abc\" from 0xf0000000", "abc", 3, 0xF0000000, 0x00006783},
    {"count 0 at a null address from 0xf1234567", NULL, 0, 0xF1234567, 0xF1234567},
};

#define CONSUMER_CASES (sizeof consumer_cases / sizeof consumer_cases[0])

#endif
