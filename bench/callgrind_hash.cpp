// SPDX-License-Identifier: MIT
// Hashes 1 MiB of random bytes once from 0 with each form of the loop, for
// valgrind's callgrind to count each one's instructions, and prints each
// form's value; it fails when any differs from __hash_more's, the first.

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
    struct Value {
        const char *name;
        uint32_t h;
    };
#define CUR_HASH_BENCH_VALUE(name, function, starts, description) {#name, function(bytes.data(), bytes.size(), 0)},
    const Value values[] = {CUR_HASH_BENCH_FORMS(CUR_HASH_BENCH_VALUE)};
#undef CUR_HASH_BENCH_VALUE
    int differ = 0;
    for (const Value &v : values) {
        std::printf("%-9s %08x%s\n", v.name, unsigned(v.h), v.h == values[0].h ? "" : " differs from cur_hash");
        differ += v.h != values[0].h;
    }
    return differ == 0 ? 0 : 1;
}
