// A C++ program as a user of the installed library would write it.
#include <cur_hash.h>

#include <cstdio>
#include <string>

static_assert(noexcept(__hash_more(nullptr, 0, 0)), "the header declares __hash_more noexcept");

int main()
{
    const std::string first = "abc", rest = "defgh";
    uint32_t h = __hash_more(first.data(), first.size(), 0);
    h = __hash_more(rest.data(), rest.size(), h);
    std::printf("%08lx\n", static_cast<unsigned long>(h));
    return 0;
}
