#include "cur_hash.h"

// The $Id$ line below is expanded at build time from the last commit that
// touched this file; .ident keeps it in .comment, which is never loaded.
#include "cur_hash_ident.h"
__asm__(".ident \"" CUR_HASH_IDENT "\"");

extern "C" uint32_t __hash_more(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    uint32_t h = start;
    for (size_t i = 0; i < count; ++i) {
        h = (h << 4) + p[i];
        uint32_t g = h & 0xF0000000u;
        h ^= g ^ (g >> 24);
    }
    return h;
}
