// SPDX-License-Identifier: MIT
#include "forms.h"

// __hash_more as it was with one byte a round on every processor: the same
// tree for the first steps (lib/cur_hash.cpp proves its bounds), then the
// loop that carries the unfolded value. The benchmark times it beside the
// library, so that the two-byte loop of x86-64 is measured against it.

namespace {

// As in the library: an add that the compiler keeps as a node of its own.
__attribute__((always_inline)) inline uint32_t add(uint32_t x, uint32_t y)
{
    uint32_t sum = x + y;
    __asm__("" : "+r"(sum));
    return sum;
}

}  // namespace

uint32_t hash_more_bytewise(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);

    uint32_t t;
    size_t i;
    if (__builtin_expect(start < 240, 1)) {
        if (count < 4) {
            if (count < 2)
                return count == 0 ? start : (start << 4) + bytes[0];
            uint32_t b0 = bytes[0], b1 = bytes[1];
            if (count > 2)
                return add(b0 << 8, b1 << 4) + add(bytes[2], start << 12);
            return (b0 << 4) + add(b1, start << 8);
        }
        if (count < 6) {
            uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
            if (count > 4)
                return add(add(b0 << 16, b1 << 12), add(b2 << 8, b3 << 4)) + add(bytes[4], start << 20);
            return add(b0 << 12, b1 << 8) + add(b2 << 4, add(b3, start << 16));
        }
        uint32_t b1 = bytes[1], b2 = bytes[2], b3 = bytes[3], b4 = bytes[4], b5 = bytes[5];
        uint32_t h = (start << 4) + bytes[0];
        if (count > 6 && h < 240) {
            t = add(h << 24, add(b1 << 20, b2 << 16)) + add(add(b3 << 12, b4 << 8), add(b5 << 4, bytes[6]));
            i = 7;
        } else {
            t = add(h << 20, b1 << 16) + add(add(b2 << 12, b3 << 8), add(b4 << 4, b5));
            if (count == 6 && t < 0x10000000u)
                return t;
            i = 6;
        }
    } else {
        if (count == 0)
            return start;
        t = (start << 4) + bytes[0];
        i = 1;
    }

    for (; i < count; ++i)
        t = ((t << 4) ^ ((t >> 20) & 0xF00u)) + bytes[i];
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}
