// SPDX-License-Identifier: MIT
#include "forms.h"

// __hash_more as it was with two bytes a round on x86-64 at every length
// (lib/cur_hash.cpp derives its pair step), before long input went on six
// bytes a round: what the six-byte round and the mixed lengths are measured
// against. Elsewhere it is the byte loop, as in the library.

namespace {

__attribute__((always_inline)) inline uint32_t add(uint32_t x, uint32_t y) noexcept
{
    uint32_t sum = x + y;
    __asm__("" : "+r"(sum));
    return sum;
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

__attribute__((always_inline)) inline uint32_t exclusive_or(uint32_t x, uint32_t y) noexcept
{
    uint32_t z = x ^ y;
    __asm__("" : "+r"(z));
    return z;
}

__attribute__((always_inline)) inline uint32_t step(uint32_t t, uint32_t byte) noexcept
{
    return ((t << 4) ^ ((t >> 20) & 0xF00u)) + byte;
}

__attribute__((always_inline)) inline uint32_t pair(uint32_t t, uint32_t bp, uint32_t a, uint32_t b) noexcept
{
    uint32_t shifted = t << 8;
    if (__builtin_expect(shifted >= 0xFFFF0000u, 0))
        return step(step(t, a), b);
    uint32_t z = ((a << 4) + bp) ^ bp;
    return (exclusive_or(shifted, z & 0xF00u) ^ ((t >> 16) & 0xFF00u)) + ((z & 0x10F0u) + b);
}

__attribute__((always_inline)) inline uint32_t read_in_order(const unsigned char *p) noexcept
{
    uint32_t byte = *p;
    __asm__("" ::: "memory");
    return byte;
}

__attribute__((noinline)) uint32_t hash_pairs(const unsigned char *bytes, size_t count, uint32_t t) noexcept
{
    uint32_t bp = t << 8;
    for (; count >= 4; count -= 4, bytes += 4) {
        uint32_t a = read_in_order(bytes), b = read_in_order(bytes + 1);
        t = pair(t, bp, a, b);
        uint32_t c = read_in_order(bytes + 2), d = read_in_order(bytes + 3);
        t = pair(t, b << 8, c, d);
        bp = d << 8;
    }
    if (count >= 2) {
        uint32_t a = read_in_order(bytes), b = read_in_order(bytes + 1);
        t = pair(t, bp, a, b);
        bytes += 2;
        count -= 2;
    }
    if (count != 0)
        t = step(t, bytes[0]);
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}

}  // namespace
#endif

uint32_t hash_more_pairs(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);

    uint32_t t;
    size_t i;
    if (__builtin_expect(start < 240, 1)) {
        if (count < 4) {
            if (count < 2)
                return count == 0 ? start : (start << 4) + bytes[0];
            uint32_t b0 = bytes[0], b1 = bytes[1];
            if (count > 2)
                return add(b0 << 8, b1 << 4) + add(bytes[2], start << 12);
            return (b0 << 4) + add(b1, start << 8);
        }
        if (count < 6) {
            uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
            if (count > 4)
                return add(add(b0 << 16, b1 << 12), add(b2 << 8, b3 << 4)) + add(bytes[4], start << 20);
            return add(b0 << 12, b1 << 8) + add(b2 << 4, add(b3, start << 16));
        }
        uint32_t b1 = bytes[1], b2 = bytes[2], b3 = bytes[3], b4 = bytes[4], b5 = bytes[5];
        uint32_t h = (start << 4) + bytes[0];
        if (count > 6 && h < 240) {
            t = add(h << 24, add(b1 << 20, b2 << 16)) + add(add(b3 << 12, b4 << 8), add(b5 << 4, bytes[6]));
            i = 7;
        } else {
            t = add(h << 20, b1 << 16) + add(add(b2 << 12, b3 << 8), add(b4 << 4, b5));
            if (count == 6 && t < 0x10000000u)
                return t;
            i = 6;
        }
    } else {
        if (count == 0)
            return start;
        t = (start << 4) + bytes[0];
        i = 1;
    }

#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_expect(count >= i + 4, 0))
        return hash_pairs(bytes + i, count - i, t);
#endif
    for (; i < count; ++i)
        t = ((t << 4) ^ ((t >> 20) & 0xF00u)) + bytes[i];
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}
