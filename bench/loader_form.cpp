// SPDX-License-Identifier: MIT
#include "forms.h"

// The top nibble left in h after a fold is shifted out by the next step, so
// only the final value needs it cleared.
extern "C" uint32_t hash_more_loader(const void *data, size_t count, uint32_t start) noexcept
{
    if (count == 0)
        return start;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint32_t h = start;
    for (size_t i = 0; i < count; ++i) {
        h = (h << 4) + bytes[i];
        h ^= (h >> 24) & 0xF0u;
    }
    return h & 0x0FFFFFFFu;
}
