// SPDX-License-Identifier: MIT
#include "forms.h"

// __hash_more with a serial start: from a start below 240
// the first five steps cannot fold, so they run as a shift and an add a byte
// (the start value's share joining the second byte), then the same loop from
// the sixth byte. __hash_more adds those steps as a tree; this form shows,
// timed and listed beside it, what the tree gains.
extern "C" uint32_t hash_more_serial(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint32_t t;
    size_t i;
    if (__builtin_expect(start < 240, 1)) {
        if (count <= 1)
            return count == 0 ? start : (start << 4) + bytes[0];
        uint32_t h = (uint32_t(bytes[0]) << 4) + (bytes[1] + (start << 8));
        if (count == 2)
            return h;
        h = (h << 4) + bytes[2];
        if (count == 3)
            return h;
        h = (h << 4) + bytes[3];
        if (count == 4)
            return h;
        h = (h << 4) + bytes[4];
        if (count == 5)
            return h;
        t = (h << 4) + bytes[5];
        i = 6;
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
