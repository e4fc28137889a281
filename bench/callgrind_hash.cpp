// SPDX-License-Identifier: MIT
// Hashes 1 MiB of random bytes once with each form of the loop, for
// valgrind's callgrind to count each one's instructions.

#include "cur_hash.h"
#include "forms.h"

#include <cstdio>
#include <random>
#include <vector>

int main()
{
    std::vector<unsigned char> bytes(1024 * 1024);
    std::mt19937 random(42);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    uint32_t a = __hash_more(bytes.data(), bytes.size(), 0);
    uint32_t b = hash_more_literal(bytes.data(), bytes.size(), 0);
    uint32_t c = hash_more_loader(bytes.data(), bytes.size(), 0);
    uint32_t d = hash_more_peer(bytes.data(), bytes.size(), 0);
    uint32_t e = hash_more_serial(bytes.data(), bytes.size(), 0);
    uint32_t f = hash_more_bytewise(bytes.data(), bytes.size(), 0);
    uint32_t g = hash_more_pairs(bytes.data(), bytes.size(), 0);
    std::printf("%08x %08x %08x %08x %08x %08x %08x\n", unsigned(a), unsigned(b), unsigned(c), unsigned(d),
                unsigned(e), unsigned(f), unsigned(g));
    return a == b && b == c && c == d && d == e && e == f && f == g ? 0 : 1;
}
