/* Replays one counterexample of the checker on a real library:
 *   proof_replay LIBRARY START COUNT HEXBYTES
 * prints the library's value and the hash's value by its definition, step
 * by step, as two hex words. The bytes are read-only and end at a page that
 * cannot be read, so a store to them or a read past them faults. */
#define _DEFAULT_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

typedef uint32_t hash_fn(const void *, size_t, uint32_t);

static uint32_t by_definition(const unsigned char *p, size_t n, uint32_t h)
{
    for (size_t k = 0; k < n; ++k) {
        h = (h << 4) + p[k];
        uint32_t g = h & 0xF0000000u;
        if (g) {
            h ^= g;
            h ^= g >> 24;
        }
    }
    return h;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: proof_replay LIBRARY START COUNT HEXBYTES\n");
        return 2;
    }
    uint32_t start = (uint32_t)strtoul(argv[2], NULL, 0);
    size_t count = (size_t)strtoull(argv[3], NULL, 10);
    const char *hex = argv[4];
    if (strlen(hex) != 2 * count) {
        fprintf(stderr, "proof_replay: %zu bytes given for a count of %zu\n", strlen(hex) / 2, count);
        return 2;
    }
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t span = (count + page - 1) / page * page;
    unsigned char *base = mmap(NULL, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED || mprotect(base + span, page, PROT_NONE) != 0) {
        perror("proof_replay: mmap");
        return 2;
    }
    unsigned char *data = base + span - count;
    for (size_t k = 0; k < count; ++k) {
        unsigned int b;
        sscanf(hex + 2 * k, "%2x", &b);
        data[k] = (unsigned char)b;
    }
    if (span && mprotect(base, span, PROT_READ) != 0) {
        perror("proof_replay: mprotect");
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "proof_replay: %s\n", dlerror());
        return 2;
    }
    hash_fn *hash = (hash_fn *)(uintptr_t)dlsym(library, "__hash_more");
    if (!hash) {
        fprintf(stderr, "proof_replay: %s\n", dlerror());
        return 2;
    }
    uint32_t expected = by_definition(data, count, start);
    printf("%08x %08x\n", (unsigned)hash(data, count, start), (unsigned)expected);
    return 0;
}
