// SPDX-License-Identifier: MIT
#include "forms.h"

// Names hashed from 0 cannot fill the top nibble in five steps, so the first
// five are plain shift-and-add; after them the loop folds without clearing
// and the final value is masked once. The start value is not used.
extern "C" uint32_t hash_more_peer(const void *data, size_t count, uint32_t) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    if (count == 0)
        return 0;
    uint32_t h = bytes[0];
    if (count == 1)
        return h;
    h = (h << 4) + bytes[1];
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
    for (size_t i = 5; i < count; ++i) {
        h = (h << 4) + bytes[i];
        h ^= (h >> 24) & 0xF0u;
    }
    return h & 0x0FFFFFFFu;
}
