#include "cur_hash.h"

// The build expands the $Id$ line from the revision of this file into a
// header of its own; a copy compiled without it says so. .ident keeps the
// line in .comment, which is never loaded.
#ifdef CUR_HASH_HAVE_IDENT_H
#include "cur_hash_ident.h"
#else
#define CUR_HASH_IDENT "$Id: cur_hash.cpp unversioned $"
#endif
__asm__(".ident \"" CUR_HASH_IDENT "\"");

extern "C" uint32_t __hash_more(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);

    // After j steps with no fold, h = s * 16^j + sum of bytes * 16^k (k < j),
    // at most s * 16^j + 255 * (16^j - 1) / 15 = s * 16^j + 17 * (16^j - 1).
    // For j = 5 that is below 2^28 exactly when s * 2^20 < 2^28 - 17 * 2^20
    // + 17, that is when s < 240; it grows with j, so then none of the first
    // five steps folds, nor drops a bit, and h is a plain shift-and-add.
    // Short names from 0 are the common case, so that path is laid out
    // straight, with no taken branch before its return.
    uint32_t t;
    size_t i;
    if (__builtin_expect(start < 240, 1)) {
        if (count <= 1)
            return count == 0 ? start : (start << 4) + bytes[0];
        // The start value's share joins the second byte, off the path that
        // runs from the first byte through the shifts.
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

    // Each step is t = (h << 4) + byte, then h = t ^ f ^ (f >> 24), where
    // f = t & 0xF0000000 is the nibble that folds. The loop carries t, not h:
    // the next step's (h << 4) is (t << 4) ^ (f >> 20), because f << 4 drops
    // out of 32 bits, and f >> 20 is (t >> 20) & 0xF00. So placing the fold
    // runs beside the shift instead of after it, and the last fold is done
    // once, after the loop.
    for (; i < count; ++i)
        t = ((t << 4) ^ ((t >> 20) & 0xF00u)) + bytes[i];
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}
