/* SPDX-License-Identifier: MIT */
#include "greeting.h"

#include <cur_hash.h>
#include <string.h>

/* Hashes text up to its terminating zero, from start 0, so "" gives 0; text must not be null. */
uint32_t greeting_hash(const char *text)
{
    return __hash_more(text, strlen(text), 0);
}
