/* SPDX-License-Identifier: MIT */
#include <greeting.h>

#include <stdio.h>

/* Hashes one fixed string through the greeting library and prints 089abaa8. */
int main(void)
{
    printf("%08lx\n", (unsigned long)greeting_hash("abcdefgh"));
    return 0;
}
