// SPDX-License-Identifier: MIT
// libFuzzer target: the input chooses a start value, split points and the
// bytes. __hash_more must agree with the model, and chaining across the
// splits must give the one-call value; anything else aborts.
//
// Input: 4 bytes of start value (big-endian), 1 byte n, then n split points
// of 2 bytes each (taken modulo the data's length + 1), then the data.

#include "cur_hash.h"
#include "../tests/model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 5)
        return 0;
    const uint32_t start = uint32_t(input[0]) << 24 | uint32_t(input[1]) << 16 |
                           uint32_t(input[2]) << 8 | input[3];
    size_t splits = input[4] % 16;
    input += 5;
    size = size - 5;
    splits = std::min(splits, size / 2);
    const uint8_t *points = input;
    input += 2 * splits;
    size -= 2 * splits;

    // A buffer of exactly the data's size, so that a read on either side of
    // it is caught.
    std::vector<unsigned char> data(input, input + size);
    const unsigned char *bytes = size ? data.data() : nullptr;

    const uint32_t whole = __hash_more(bytes, size, start);
    if (whole != model_hash(bytes, size, start))
        std::abort();

    std::vector<size_t> cuts;
    for (size_t i = 0; i < splits; ++i)
        cuts.push_back((size_t(points[2 * i]) << 8 | points[2 * i + 1]) % (size + 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(size);
    uint32_t h = start;
    size_t begin = 0;
    for (size_t cut : cuts) {
        h = __hash_more(bytes ? bytes + begin : nullptr, cut - begin, h);
        begin = cut;
    }
    if (h != whole)
        std::abort();
    return 0;
}
