/* SPDX-License-Identifier: MIT */
/* Replays one counterexample of the checker on a real library:
 *   proof_replay LIBRARY START COUNT HEXBYTES [DATA]
 * prints the library's value and the hash's value by its definition, step
 * by step, as two hex words, and then, if the call broke the calling
 * convention, a third word naming the registers it did not give back. The
 * bytes are read-only and followed by a page that cannot be read, so a store
 * to them or a read past them faults; with DATA they sit at that address,
 * else they end at the page's end. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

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

/* The trampoline calls the library with a known value in every register the
 * callee must preserve, and stores what the registers hold after the call
 * in checked_after, before restoring its own caller's. It keeps its own
 * stack pointer in memory, so a library that moves it still comes back
 * here. */
struct checked_register {
    const char *name;
    unsigned long long value;
};

#if defined(__x86_64__)
#define CHECKED_REGISTERS 7
static const struct checked_register checked[CHECKED_REGISTERS] = {
    {"rbx", 0x0b0b1111deadbe01ull}, {"rbp", 0x0b0b2222deadbe02ull}, {"r12", 0x0b0b3333deadbe03ull},
    {"r13", 0x0b0b4444deadbe04ull}, {"r14", 0x0b0b5555deadbe05ull}, {"r15", 0x0b0b6666deadbe06ull},
    {"rsp", 0}};
/* The result, then the registers in checked's order; rsp's place first
 * holds the trampoline's own stack pointer before the call. */
uint64_t checked_after[1 + CHECKED_REGISTERS];
uint64_t checked_rsp;
uint32_t call_checked(hash_fn *fn, const void *data, size_t count, uint32_t start);
__asm__(".text\n"
        ".globl call_checked\n"
        ".type call_checked, @function\n"
        "call_checked:\n"
        "  push %rbx\n  push %rbp\n  push %r12\n  push %r13\n  push %r14\n  push %r15\n"
        "  sub $8, %rsp\n"
        "  mov %rsp, checked_rsp(%rip)\n"
        "  mov %rdi, %rax\n  mov %rsi, %rdi\n  mov %rdx, %rsi\n  mov %ecx, %edx\n"
        /* The 4 KiB below the library's stack pointer at entry, S = rsp - 8,
         * hold at S + k the byte (0xA5 ^ k) & 0xFF, which the checker gives
         * a frame byte never written. */
        "  lea -8(%rsp), %r8\n  mov $-1, %r9\n"
        "3:mov %r9d, %r10d\n  xor $0xA5, %r10d\n  mov %r10b, (%r8,%r9)\n"
        "  dec %r9\n  cmp $-4096, %r9\n  jge 3b\n"
        "  movabs $0x0b0b1111deadbe01, %rbx\n  movabs $0x0b0b2222deadbe02, %rbp\n"
        "  movabs $0x0b0b3333deadbe03, %r12\n  movabs $0x0b0b4444deadbe04, %r13\n"
        "  movabs $0x0b0b5555deadbe05, %r14\n  movabs $0x0b0b6666deadbe06, %r15\n"
        "  call *%rax\n"
        "  mov %rax, checked_after(%rip)\n"
        "  mov %rbx, checked_after+8(%rip)\n  mov %rbp, checked_after+16(%rip)\n"
        "  mov %r12, checked_after+24(%rip)\n  mov %r13, checked_after+32(%rip)\n"
        "  mov %r14, checked_after+40(%rip)\n  mov %r15, checked_after+48(%rip)\n"
        "  mov %rsp, checked_after+56(%rip)\n"
        "  mov checked_rsp(%rip), %rsp\n"
        "  mov checked_after(%rip), %rax\n"
        "  add $8, %rsp\n"
        "  pop %r15\n  pop %r14\n  pop %r13\n  pop %r12\n  pop %rbp\n  pop %rbx\n"
        "  ret\n"
        ".size call_checked, .-call_checked\n");
#define EXPECTED_SP (checked_rsp)
#elif defined(__powerpc__) && !defined(__powerpc64__)
/* r14-r31 hold 0x0e0e0000 + n, CR2-CR4 the fields 0x5, 0xa, 0x3; r2, the
 * thread pointer, and r1 are compared with their values before the call. */
#define CHECKED_REGISTERS 22
static const struct checked_register checked[CHECKED_REGISTERS] = {
    {"r1", 0}, {"r2", 0}, {"cr", 0x005a3000u},
    {"r14", 0x0e0e000eu}, {"r15", 0x0e0e000fu}, {"r16", 0x0e0e0010u}, {"r17", 0x0e0e0011u},
    {"r18", 0x0e0e0012u}, {"r19", 0x0e0e0013u}, {"r20", 0x0e0e0014u}, {"r21", 0x0e0e0015u},
    {"r22", 0x0e0e0016u}, {"r23", 0x0e0e0017u}, {"r24", 0x0e0e0018u}, {"r25", 0x0e0e0019u},
    {"r26", 0x0e0e001au}, {"r27", 0x0e0e001bu}, {"r28", 0x0e0e001cu}, {"r29", 0x0e0e001du},
    {"r30", 0x0e0e001eu}, {"r31", 0x0e0e001fu}, {"lr", 0}};
/* The result, r1, r2, cr, r14-r31; then r1 and r2 before the call. LR has
 * no word: a library that returns elsewhere does not come back to store
 * them, and the replay faults or exits without printing. */
uint32_t checked_after[1 + 21 + 2];
uint32_t call_checked(hash_fn *fn, const void *data, size_t count, uint32_t start);
#define LOAD(n) "  lis " #n ",0x0e0e\n  ori " #n "," #n "," #n "\n"
__asm__(".text\n"
        ".globl call_checked\n"
        ".type call_checked, @function\n"
        "call_checked:\n"
        "  stwu 1,-96(1)\n"
        "  mflr 0\n  stw 0,100(1)\n"
        "  mfcr 0\n  stw 0,8(1)\n"
        "  stmw 14,16(1)\n"
        "  bcl 20,31,1f\n"
        "1:mflr 12\n"
        "  addis 12,12,(checked_after-1b)@ha\n"
        "  addi 12,12,(checked_after-1b)@l\n"
        "  stw 1,88(12)\n  stw 2,92(12)\n"
        "  mtctr 3\n  mr 3,4\n  mr 4,5\n  mr 5,6\n"
        /* As on x86-64, the 4 KiB below r1, which the library gets as is. */
        "  li 11,-1\n"
        "3:xori 0,11,0xA5\n  stbx 0,1,11\n  addi 11,11,-1\n  cmpwi 11,-4096\n  bge 3b\n"
        "  lis 0,0x005a\n  ori 0,0,0x3000\n  mtcrf 0x38,0\n"
        LOAD(14) LOAD(15) LOAD(16) LOAD(17) LOAD(18) LOAD(19) LOAD(20) LOAD(21) LOAD(22)
        LOAD(23) LOAD(24) LOAD(25) LOAD(26) LOAD(27) LOAD(28) LOAD(29) LOAD(30) LOAD(31)
        "  bctrl\n"
        "  bcl 20,31,2f\n"
        "2:mflr 12\n"
        "  addis 12,12,(checked_after-2b)@ha\n"
        "  addi 12,12,(checked_after-2b)@l\n"
        "  stw 3,0(12)\n  stw 1,4(12)\n  stw 2,8(12)\n"
        "  mfcr 0\n  rlwinm 0,0,0,8,19\n  stw 0,12(12)\n"
        "  stmw 14,16(12)\n"
        "  lwz 1,88(12)\n  lwz 2,92(12)\n"
        "  lmw 14,16(1)\n"
        "  lwz 0,8(1)\n  mtcrf 0x38,0\n"
        "  lwz 0,100(1)\n  mtlr 0\n"
        "  addi 1,1,96\n"
        "  blr\n"
        ".size call_checked, .-call_checked\n");
#else
#define CHECKED_REGISTERS 0
#endif

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: proof_replay LIBRARY START COUNT HEXBYTES [DATA]\n");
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
    unsigned char *data;
    unsigned char *base;
    size_t span;
    if (argc == 6) {
        /* At that address exactly: the pages from the one holding the first
         * byte to the one holding the last, then one that cannot be read. */
        unsigned long long at = strtoull(argv[5], NULL, 0);
        unsigned long long first = at / page * page;
        unsigned long long end = at + count;
        if (end < at || end + 2 * page < end || (uintptr_t)first != first) {
            fprintf(stderr, "proof_replay: the bytes cannot be mapped at %#llx: they wrap past the end of memory\n", at);
            return 2;
        }
        span = (size_t)((end - first + page - 1) / page * page);
        if (span == 0)
            span = page;
        base = mmap((void *)(uintptr_t)first, span + page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (base == MAP_FAILED || (uintptr_t)base != first) {
            fprintf(stderr, "proof_replay: the bytes cannot be mapped at %#llx: %s\n", at,
                    base == MAP_FAILED ? strerror(errno) : "the system placed them elsewhere");
            return 2;
        }
        data = base + (at - first);
    } else {
        /* Below the bytes, a megabyte that cannot be read either, so that
         * a read some way before them faults too. */
        size_t guard = 1 << 20;
        span = (count + page - 1) / page * page;
        base = mmap(NULL, guard + span + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            perror("proof_replay: mmap");
            return 2;
        }
        base += guard;
        if (span && mprotect(base, span, PROT_READ | PROT_WRITE) != 0) {
            perror("proof_replay: mprotect");
            return 2;
        }
        data = base + span - count;
    }
    if (mprotect(base + span, page, PROT_NONE) != 0) {
        perror("proof_replay: mprotect");
        return 2;
    }
    for (size_t k = 0; k < count; ++k) {
        unsigned int b;
        if (sscanf(hex + 2 * k, "%2x", &b) != 1) {
            fprintf(stderr, "proof_replay: %.2s is no hex byte\n", hex + 2 * k);
            return 2;
        }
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
    char broken[256] = "";
    uint32_t value;
#if CHECKED_REGISTERS
    value = call_checked(hash, data, count, start);
    for (int r = 0; r < CHECKED_REGISTERS; ++r) {
        unsigned long long want = checked[r].value, got;
#if defined(__x86_64__)
        got = checked_after[1 + r];
        if (r == CHECKED_REGISTERS - 1)
            want = EXPECTED_SP;
#else
        if (r == CHECKED_REGISTERS - 1)
            continue;
        got = checked_after[1 + r];
        if (r < 2)
            want = checked_after[22 + r];
#endif
        if (got == want)
            continue;
        if (strcmp(checked[r].name, "cr") == 0) {
            /* A field of its own for each of CR2-CR4 that changed. */
            for (int field = 2; field <= 4; ++field)
                if (((got ^ want) >> (28 - 4 * field)) & 0xF)
                    snprintf(broken + strlen(broken), sizeof broken - strlen(broken), "%scr%d",
                             broken[0] ? "," : "clobbers:", field);
            continue;
        }
        snprintf(broken + strlen(broken), sizeof broken - strlen(broken), "%s%s",
                 broken[0] ? "," : "clobbers:", checked[r].name);
    }
#else
    value = hash(data, count, start);
#endif
    /* After the call, from the read-only bytes: nothing the library did to
     * registers reaches this value. */
    uint32_t expected = by_definition(data, count, start);
    printf("%08x %08x%s%s\n", (unsigned)value, (unsigned)expected, broken[0] ? " " : "", broken);
    return 0;
}
