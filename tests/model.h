// SPDX-License-Identifier: MIT
// The hash step in its plainest form, one byte at a time (shift, add, then
// fold and clear the top nibble): what the tests hold the library to.
#ifndef CUR_HASH_TESTS_MODEL_H
#define CUR_HASH_TESTS_MODEL_H

#include <stddef.h>
#include <stdint.h>

static inline uint32_t model_hash(const unsigned char *bytes, size_t count, uint32_t h)
{
    for (size_t i = 0; i < count; ++i) {
        h = (h << 4) + bytes[i];
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h = h ^ g ^ (g >> 24);
    }
    return h;
}

#endif
