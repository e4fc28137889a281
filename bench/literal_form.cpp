// SPDX-License-Identifier: MIT
#include "forms.h"

#include "../tests/model.h"

// Wraps the tests' model_hash in the signature the other bench forms share.
extern "C" uint32_t hash_more_literal(const void *data, size_t count, uint32_t start) noexcept
{
    return model_hash(static_cast<const unsigned char *>(data), count, start);
}
