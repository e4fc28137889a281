/* SPDX-License-Identifier: MIT */
/*
 * A program as a user of the installed library would write it: checks the
 * values of cases.h and prints "all N values agree", or each that does not
 * and exits 1.
 */
#include <cur_hash.h>

#include <stdio.h>

#include "cases.h"

int main(void)
{
    size_t i, wrong = 0;
    for (i = 0; i < CONSUMER_CASES; i++) {
        const struct consumer_case *c = &consumer_cases[i];
        uint32_t got = __hash_more(c->data, c->count, c->start);
        if (got != c->want) {
            printf("%s: %08lx, expected %08lx\n", c->name, (unsigned long)got, (unsigned long)c->want);
            wrong++;
        }
    }
    if (wrong != 0)
        return 1;
    printf("all %lu values agree\n", (unsigned long)CONSUMER_CASES);
    return 0;
}
