/* SPDX-License-Identifier: MIT */
/* A C program that includes the header and links the shared library. */
#include "cur_hash.h"

#include <stdio.h>

int main(void)
{
    static const struct {
        const char *bytes;
        size_t count;
        uint32_t start;
        uint32_t expected;
    } cases[] = {
        {"abc", 3, 0, 0x00006783u},
        {"abcdefgh", 8, 0, 0x089ABAA8u},
        {"defgh", 5, 0x00006783u, 0x089ABAA8u},
        {"\x80\x81\xFE", 3, 0, 0x0000890Eu},
        {"a\0b", 3, 0, 0x00006162u},
        {"a", 1, 0xFFFFFFFFu, 0x00000051u},
        {NULL, 0, 0xF0000000u, 0xF0000000u},
    };
    int failed = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        uint32_t got = __hash_more(cases[i].bytes, cases[i].count, cases[i].start);
        if (got != cases[i].expected) {
            printf("case %zu: got %08lx, expected %08lx\n", i, (unsigned long)got,
                   (unsigned long)cases[i].expected);
            failed = 1;
        }
    }
    /* Chained: "abc" then "defgh" equals "abcdefgh" in one call. */
    if (__hash_more("defgh", 5, __hash_more("abc", 3, 0)) != 0x089ABAA8u) {
        printf("chained call differs\n");
        failed = 1;
    }
    return failed;
}
