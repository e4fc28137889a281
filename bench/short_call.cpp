// SPDX-License-Identifier: MIT
// Hashes one name-like key of COUNT bytes from start 0, once, with
// __hash_more or with the serial start (FORM "serial"), and prints the
// address of the function it called and the value: a trace of the run under
// an emulator can then be cut down to that one call.
// Usage: short_call cur_hash|serial COUNT

#include "cur_hash.h"
#include "forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    static const char key[] = "symbol_name_of_32_bytes_or_more_";
    if (argc != 3 || (std::strcmp(argv[1], "cur_hash") != 0 && std::strcmp(argv[1], "serial") != 0) ||
        std::strtoul(argv[2], nullptr, 10) >= sizeof key) {
        std::fprintf(stderr, "usage: short_call cur_hash|serial COUNT (below %zu)\n", sizeof key);
        return 2;
    }
    uint32_t (*fn)(const void *, size_t, uint32_t) noexcept =
        std::strcmp(argv[1], "serial") == 0 ? hash_more_serial : __hash_more;
    const uint32_t h = fn(key, std::strtoul(argv[2], nullptr, 10), 0);
    std::printf("%p %08x\n", reinterpret_cast<void *>(fn), unsigned(h));
    return 0;
}
