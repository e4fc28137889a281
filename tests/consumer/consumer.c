/* A program as a user of the installed library would write it. */
#include <cur_hash.h>

#include <stdio.h>

int main(void)
{
    uint32_t h = __hash_more("abc", 3, 0);
    h = __hash_more("defgh", 5, h);
    printf("%08lx\n", (unsigned long)h);
    return 0;
}
