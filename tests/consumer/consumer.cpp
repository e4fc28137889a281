// SPDX-License-Identifier: MIT
// A C++ program as a user of the installed library would write it: checks
// the values of cases.h, and that hashing a string in two pieces gives the
// value of the whole; prints "all N values agree", or each that does not
// and exits 1.
#include <cur_hash.h>

#include <cstdio>
#include <string>

#include "cases.h"

static_assert(noexcept(__hash_more(nullptr, 0, 0)), "the header declares __hash_more noexcept");

int main()
{
    unsigned long wrong = 0;
    for (const consumer_case &c : consumer_cases) {
        const uint32_t got = __hash_more(c.data, c.count, c.start);
        if (got != c.want) {
            std::printf("%s: %08lx, expected %08lx\n", c.name, static_cast<unsigned long>(got),
                        static_cast<unsigned long>(c.want));
            ++wrong;
        }
    }
    const std::string whole = "abcdefgh", first = whole.substr(0, 3), rest = whole.substr(3);
    const uint32_t chained = __hash_more(rest.data(), rest.size(), __hash_more(first.data(), first.size(), 0));
    if (chained != __hash_more(whole.data(), whole.size(), 0)) {
        std::printf("\"abc\" then \"defgh\": %08lx, the whole %08lx\n", static_cast<unsigned long>(chained),
                    static_cast<unsigned long>(__hash_more(whole.data(), whole.size(), 0)));
        ++wrong;
    }
    if (wrong != 0)
        return 1;
    std::printf("all %lu values agree\n", static_cast<unsigned long>(CONSUMER_CASES));
    return 0;
}
