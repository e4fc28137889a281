/* SPDX-License-Identifier: MIT */
/*
 * Compiled as every level of C and of C++ against the installed header,
 * with -pedantic-errors: it must serve them all, and its version macros must
 * give the version of the build (EXPECTED_MAJOR, _MINOR, _PATCH, _STRING).
 * In the C style of 1989, so that one file serves every level.
 */
#include <cur_hash.h>

#include <stdio.h>
#include <string.h>

/* A negative array size stops the build where a number differs. */
typedef char major_agrees[CUR_HASH_VERSION_MAJOR == EXPECTED_MAJOR ? 1 : -1];
typedef char minor_agrees[CUR_HASH_VERSION_MINOR == EXPECTED_MINOR ? 1 : -1];
typedef char patch_agrees[CUR_HASH_VERSION_PATCH == EXPECTED_PATCH ? 1 : -1];

int main(void)
{
    const char *version = CUR_HASH_VERSION_STRING;
    if (strcmp(version, EXPECTED_STRING) != 0) {
        printf("CUR_HASH_VERSION_STRING is \"%s\", expected \"%s\"\n", version, EXPECTED_STRING);
        return 1;
    }
    printf("%08lx\n", (unsigned long)__hash_more("defgh", 5, __hash_more("abc", 3, 0)));
    return 0;
}
