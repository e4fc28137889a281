#include "cur_hash.h"

// The $Id$ line below is expanded at build time from the last commit that
// touched this file; .ident keeps it in .comment, which is never loaded.
#include "cur_hash_ident.h"
__asm__(".ident \"" CUR_HASH_IDENT "\"");

extern "C" uint32_t __hash_more(const void *data, size_t count, uint32_t start) noexcept
{
    if (count == 0)
        return start;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);

    // Each step is t = (h << 4) + byte, then h = t ^ f ^ (f >> 24), where
    // f = t & 0xF0000000 is the nibble that folds. The loop carries t, not h:
    // the next step's (h << 4) is (t << 4) ^ (f >> 20), because f << 4 drops
    // out of 32 bits, and f >> 20 is (t >> 20) & 0xF00. So placing the fold
    // runs beside the shift instead of after it, and the last fold is done
    // once, after the loop.
    uint32_t t = (start << 4) + bytes[0];
    for (size_t i = 1; i < count; ++i)
        t = ((t << 4) ^ ((t >> 20) & 0xF00u)) + bytes[i];
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}
