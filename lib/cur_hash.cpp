// SPDX-License-Identifier: MIT
#include "cur_hash.h"

// The routine and every helper are noexcept, so that no compiler guards a
// call with a terminate handler, which would need the C++ runtime that a C
// program does not link. C++98 has no noexcept: the module then stops at
// the message alone.
#if !(defined(__cplusplus) && __cplusplus >= 201103L) && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)
#error "cur_hash.cpp needs C++11 or later (for example -std=c++11)"
#else

// The build expands the $Id$ line from the revision of this file into a
// header of its own; a copy compiled without it says so. .ident keeps the
// line in .comment, which is never loaded.
#ifdef CUR_HASH_HAVE_IDENT_H
#include "cur_hash_ident.h"
#else
#define CUR_HASH_IDENT "$Id: cur_hash.cpp unversioned $"
#endif

// GCC and clang get the line, the barrier below and the branch hint; another
// compiler builds the same routine in plain C++, without them.
#ifdef __GNUC__
__asm__(".ident \"" CUR_HASH_IDENT "\"");
#define CUR_HASH_KEEP(value) __asm__("" : "+r"(value))
#define CUR_HASH_LIKELY(condition) __builtin_expect((condition), 1)
#define CUR_HASH_UNLIKELY(condition) __builtin_expect((condition), 0)
#define CUR_HASH_ALWAYS_INLINE __attribute__((always_inline)) inline
#define CUR_HASH_ORDER() __asm__("" ::: "memory")
#else
#define CUR_HASH_KEEP(value) static_cast<void>(0)
#define CUR_HASH_LIKELY(condition) (condition)
#define CUR_HASH_UNLIKELY(condition) (condition)
#define CUR_HASH_ALWAYS_INLINE inline
#define CUR_HASH_ORDER() static_cast<void>(0)
#endif

namespace {

// x + y as a node of its own in a tree of adds. GCC and clang would
// otherwise rebuild such a tree into one serial chain; the empty asm, which
// claims to change the sum, keeps it, and emits no instruction.
CUR_HASH_ALWAYS_INLINE uint32_t add(uint32_t x, uint32_t y) noexcept
{
    uint32_t sum = x + y;
    CUR_HASH_KEEP(sum);
    return sum;
}

// The byte at p, read before any later read: the empty asm, which claims to
// touch memory, keeps the bytes in address order, which compilers would
// otherwise not (GCC 16 and clang load a later byte first).
CUR_HASH_ALWAYS_INLINE uint32_t read_in_order(const unsigned char *p) noexcept
{
    uint32_t byte = *p;
    CUR_HASH_ORDER();
    return byte;
}

}  // namespace

// x86-64 takes two bytes a round, and six on long input. For the benchmark
// to compare, CUR_HASH_BYTEWISE builds this file with one byte a round on
// every processor, and CUR_HASH_PAIRS_ONLY without the rounds of six. An
// unoptimized build keeps every value in memory, where the wider rounds'
// extra operations cost more than they save (at -O0 they took 1.4 times the
// byte loop's time on 4 KiB), so it takes one byte a round too.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__OPTIMIZE__) && !defined(CUR_HASH_BYTEWISE)
#define CUR_HASH_PAIRS 1
#ifndef CUR_HASH_PAIRS_ONLY
#define CUR_HASH_SIXES 1
#endif
#endif

#ifdef CUR_HASH_PAIRS
namespace {

// x ^ y as a node of its own, kept off a chain that it would lengthen if the
// compiler regrouped the xors around it; the empty asm emits nothing.
CUR_HASH_ALWAYS_INLINE uint32_t exclusive_or(uint32_t x, uint32_t y) noexcept
{
    uint32_t z = x ^ y;
    CUR_HASH_KEEP(z);
    return z;
}

// The loop's step, t = ((t << 4) ^ ((t >> 20) & 0xF00)) + byte, is a chain of
// four operations a byte on x86-64, which has no rotate-and-mask.
CUR_HASH_ALWAYS_INLINE uint32_t step(uint32_t t, uint32_t byte) noexcept
{
    return ((t << 4) ^ ((t >> 20) & 0xF00u)) + byte;
}

// Two steps can be taken with a chain of four instead, almost always:
//
// From t, the first step gives t1 = u + a with u = (t << 4) ^ ((t >> 20) &
// 0xF00), and the second t2 = ((t1 << 4) ^ ((t1 >> 20) & 0xF00)) + b. The bits
// 12-27 of u are bits 8-23 of t, so when one of those is clear the carry of
// adding a (below 2^8) stops there, bits 28-31 of t1 are bits 24-27 of t, and
// the second fold is F = (t >> 16) & 0xF00. Next, t1 << 4 = (u << 4) + (a << 4)
// mod 2^32, where u << 4 = (t << 8) ^ ((t >> 16) & 0xF000) has bits 0-7 clear
// and bits 8-11 equal to the low nibble of the last byte (t is some (h << 4) +
// byte), held here as p: with P = p << 8, u << 4 = W + P, W's bits 0-11 clear.
// So t1 << 4 = W + c with c = P + (a << 4), below 2^13, and the fold F, in
// bits 8-11, changes only c's bits 8-11, m = c & 0xF00: (W + c) ^ F = (W ^ F ^
// m) + (c ^ m). Hence
//     t2 = ((t << 8) ^ ((t >> 16) & 0xFF00) ^ (P ^ m)) + ((c ^ m) + b).
// The terms from the bytes come from any bp whose bits 0-7 are clear and bits
// 8-11 are p, such as the last byte << 8: bp = P + H, H's bits 0-11 clear, so
// (a << 4) + bp = c + H, which agrees with c in bits 0-11 and with c ^ H in
// bit 12, and z = ((a << 4) + bp) ^ bp agrees with c ^ P in bits 0-12. That
// gives P ^ m = z & 0xF00 and c ^ m = z & 0x10F0. The carried chain is shr,
// and, xor, add for two bytes: (t << 8) ^ (P ^ m) is made beside it. Bits
// 8-23 of t are all set just when t << 8 >= 0xFFFF0000; then the two steps
// are taken one at a time.
CUR_HASH_ALWAYS_INLINE uint32_t pair(uint32_t t, uint32_t bp, uint32_t a, uint32_t b) noexcept
{
    uint32_t shifted = t << 8;
    if (CUR_HASH_UNLIKELY(shifted >= 0xFFFF0000u))
        return step(step(t, a), b);
    uint32_t z = ((a << 4) + bp) ^ bp;
    return (exclusive_or(shifted, z & 0xF00u) ^ ((t >> 16) & 0xFF00u)) + ((z & 0x10F0u) + b);
}

#ifdef CUR_HASH_SIXES
// Six steps can be taken with a chain of four operations, almost always:
//
// Write t = U * 2^8 + y, U of 24 bits. A step gives y' = (((y & 15) << 4) +
// b) mod 2^8 and U' = (rotl24(U, 4) ^ e) + c mod 2^24, where e is bits 4-7 of
// y and c the carry of ((y & 15) << 4) + b, and y & 15 is the last byte's low
// nibble. So each step's e and c come from the bytes, and y from the last
// two. Six rotations are the identity: in U's own nibbles, step s (from 1)
// xors its e into nibble 6 - s, then adds its c there, the carry going up,
// and from nibble 5 on to nibble 0. Every carry goes up into nibbles already
// xored, so unless one passes nibble 5, six steps are t6 = (t ^ K) + D: K
// holds each e in its nibble and y ^ y6 in bits 0-7, D each c at its
// nibble's bit 0, and a carry passes nibble 5 only if that add carries out
// of bit 31; then the six steps are taken one at a time.
//
// The e of each step after the first and its c are the sum and the carry
// of two nibbles: with the bytes b0 to b5 shifted left by 20, 16, ..., 0 and
// the last byte's low nibble by 24, the even bytes in one word and the odd
// ones in another, nibble n of the two adds to e + 16c, nibbles 1 to 6 for
// steps 6 to 1. So the sum of the words nibble by nibble, each mod 16, is K's
// nibbles 1 to 6, with y6 in bits 0-7, and the carries, each at bit 0 of the
// next nibble, are D: the words' whole sum less that. The first e, bits 4-7
// of t itself, is what t ^ (t << 24) puts in bits 28-31, along with the last
// byte's low nibble in bits 24-27, which q takes out again. The carried
// chain is and (shl beside it), xor, xor, add: the rest is made from the
// bytes beside it.
CUR_HASH_ALWAYS_INLINE uint32_t six(uint32_t t, uint32_t q, uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3,
                                    uint32_t b4, uint32_t b5) noexcept
{
    uint32_t even = (b0 << 20) | (b2 << 12) | (b4 << 4);
    uint32_t odd = q | (b1 << 16) | (b3 << 8) | b5;
    // The rare round takes its bytes back from the words, so that they
    // need no registers of their own meanwhile.
    CUR_HASH_KEEP(even);
    CUR_HASH_KEEP(odd);
    uint32_t nibbles = ((even & 0x77777777u) + (odd & 0x77777777u)) ^ ((even ^ odd) & 0x88888888u);
    uint32_t d = (even + odd) - nibbles;
    uint32_t next = (exclusive_or(t & 0xFFFFFF00u, t << 24) ^ exclusive_or(nibbles, q)) + d;
    if (CUR_HASH_UNLIKELY(next < d))
        return step(step(step(step(step(step(t, even >> 20), (odd >> 16) & 0xFFu), (even >> 12) & 0xFFu),
                                   (odd >> 8) & 0xFFu),
                              (even >> 4) & 0xFFu),
                    odd & 0xFFu);
    return next;
}

#endif

// Two pairs a round, so that the second pair takes its bp from the first
// pair's byte without a copy, and the loop's count and jump are shared. t is
// the unfolded value after a byte, so t << 8 is a bp for the first pair.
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

#ifdef CUR_HASH_SIXES
// Six bytes a round, then the rest in pairs. It needs more registers than
// the pairs do, so it is a function of its own, which shorter calls do not
// enter. q is the last byte's low nibble << 24, as six wants it.
__attribute__((noinline)) uint32_t hash_six(const unsigned char *bytes, size_t count, uint32_t t) noexcept
{
    uint32_t q = (t & 15u) << 24;
    for (; count >= 6; count -= 6, bytes += 6) {
        uint32_t b0 = read_in_order(bytes), b1 = read_in_order(bytes + 1), b2 = read_in_order(bytes + 2);
        uint32_t b3 = read_in_order(bytes + 3), b4 = read_in_order(bytes + 4), b5 = read_in_order(bytes + 5);
        t = six(t, q, b0, b1, b2, b3, b4, b5);
        q = (b5 & 15u) << 24;
    }
    return hash_pairs(bytes, count, t);
}

#endif

// From twelve bytes on, six a round. From six or eight, calls of 16 bytes
// from 0 ran at 0.93 of the pair loop's time instead of 1.00, but chained
// calls of 7 bytes at 1.12 to 1.20 instead of 1.08. The compare is here, not
// in __hash_more, whose short paths moved with it: chained calls of 1 to 8
// bytes then took up to 1.15 times as long as before, and here 1.00 to 1.01.
#ifdef CUR_HASH_SIXES
__attribute__((noinline)) uint32_t hash_long(const unsigned char *bytes, size_t count, uint32_t t) noexcept
{
    if (count >= 12)
        return hash_six(bytes, count, t);
    return hash_pairs(bytes, count, t);
}
#else
// Without the rounds of six, __hash_more jumps to the pair loop itself, as it
// did before them, and not through a jump of its own here.
CUR_HASH_ALWAYS_INLINE uint32_t hash_long(const unsigned char *bytes, size_t count, uint32_t t) noexcept
{
    return hash_pairs(bytes, count, t);
}
#endif

}  // namespace
#endif

extern "C" uint32_t __hash_more(const void *data, size_t count, uint32_t start) noexcept
{
    const unsigned char *bytes = static_cast<const unsigned char *>(data);

    // After j steps with no fold, h = s * 16^j + sum of bytes * 16^k (k < j),
    // at most s * 16^j + 255 * (16^j - 1) / 15 = s * 16^j + 17 * (16^j - 1).
    // For j = 5 that is below 2^28 exactly when s * 2^20 < 2^28 - 17 * 2^20
    // + 17, that is when s < 240; it grows with j, so then none of the first
    // five steps folds, nor drops a bit, and h is that sum. A sum need not be
    // added in order: it is added as a tree, at most four operations deep
    // after the loads, where a chain of steps is two a byte.
    //
    // Six and seven steps: from s < 240 the first step gives h = 16s + b0,
    // with no fold. When h < 240 too, the bound holds from h, so none of the
    // first six steps folds either, and the loop's t after seven steps (the
    // unfolded value, below) is (h6 << 4) + b6 mod 2^32: the sum of seven
    // steps mod 2^32, a tree again. Otherwise t after six steps is still the
    // sum, exactly: it is (h5 << 4) + b5 with h5 < 2^28 - 16, so below 2^32,
    // and only the sixth step's fold is left, none when t < 2^28.
    //
    // Counts are told apart by a short tree of compares, small counts first:
    // a jump table would cost a stack frame in 32-bit PowerPC PIC code.
    uint32_t t;
    size_t i;
    if (CUR_HASH_LIKELY(start < 240)) {
        if (count < 4) {
            if (count < 2)
                return count == 0 ? start : (start << 4) + bytes[0];
            uint32_t b0 = read_in_order(bytes), b1 = read_in_order(bytes + 1);
            if (count > 2)
                return add(b0 << 8, b1 << 4) + add(bytes[2], start << 12);
            return (b0 << 4) + add(b1, start << 8);
        }
        if (count < 6) {
            uint32_t b0 = read_in_order(bytes), b1 = read_in_order(bytes + 1);
            uint32_t b2 = read_in_order(bytes + 2), b3 = read_in_order(bytes + 3);
            if (count > 4)
                return add(add(b0 << 16, b1 << 12), add(b2 << 8, b3 << 4)) + add(bytes[4], start << 20);
            return add(b0 << 12, b1 << 8) + add(b2 << 4, add(b3, start << 16));
        }
        uint32_t b0 = read_in_order(bytes), b1 = read_in_order(bytes + 1), b2 = read_in_order(bytes + 2);
        uint32_t b3 = read_in_order(bytes + 3), b4 = read_in_order(bytes + 4), b5 = read_in_order(bytes + 5);
        uint32_t h = (start << 4) + b0;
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

    // Each step is t = (h << 4) + byte, then h = t ^ f ^ (f >> 24), where
    // f = t & 0xF0000000 is the nibble that folds. The loop carries t, not h:
    // the next step's (h << 4) is (t << 4) ^ (f >> 20), because f << 4 drops
    // out of 32 bits, and f >> 20 is (t >> 20) & 0xF00. So placing the fold
    // runs beside the shift instead of after it, and the last fold is done
    // once, after the loop. The step and the fold are written out here, not
    // shared with the pair loop, so that a fault injected into one loop's
    // text leaves the other as it is.
    //
    // On x86-64 four bytes or more go on two at a time, and twelve or more six
    // at a time, out of line so that the short paths above need no more
    // registers. A minimum of two or three ran alike within the spread of the
    // machine; four keeps the jump and the pair loop's set-up away from the
    // shortest calls. The hint only steers GCC's layout of the short paths:
    // with other forms of this test, calls of one byte or of six from start 0
    // ran 3% to 15% slower than before, from the placement of their code
    // alone.
#ifdef CUR_HASH_PAIRS
    if (CUR_HASH_UNLIKELY(count >= i + 4))
        return hash_long(bytes + i, count - i, t);
#endif
    for (; i < count; ++i)
        t = ((t << 4) ^ ((t >> 20) & 0xF00u)) + read_in_order(bytes + i);
    return (t & 0x0FFFFFFFu) ^ ((t >> 24) & 0xF0u);
}

#endif
