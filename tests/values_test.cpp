// SPDX-License-Identifier: MIT
// The values __hash_more gives: the hash's own values for chosen inputs, every way of chaining a
// sequence, and agreement with a plain model on random inputs.

#include "cur_hash.h"
#include "model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
    const char *what;
    std::string bytes;
    uint32_t start;
    uint32_t expected;
};

const Case cases[] = {
    {"empty from 0", "", 0, 0},
    {"empty keeps all 32 bits", "", 0xF0000000u, 0xF0000000u},
    {"empty keeps all ones", "", 0xFFFFFFFFu, 0xFFFFFFFFu},
    {"ab", "ab", 0, 0x00000672u},
    {"abc", "abc", 0, 0x00006783u},
    {"abcdefgh folds twice", "abcdefgh", 0, 0x089ABAA8u},
    {"defgh goes on from abc", "defgh", 0x00006783u, 0x089ABAA8u},
    {"0xFF is unsigned", "\xFF", 0, 0x000000FFu},
    {"high bytes are unsigned", "\x80\x81\xFE", 0, 0x0000890Eu},
    {"zero byte is hashed", std::string("a\0b", 3), 0, 0x00006162u},
    {"sum of exactly 2^32 drops its carry", "\x10", 0x0FFFFFFFu, 0},
    {"carry dropped from all ones", "a", 0xFFFFFFFFu, 0x00000051u},
    {"top bits of start vanish", "abc", 0xF0000000u, 0x00006783u},
    // On x86-64 the fourth byte after the short paths goes on two at a time:
    // the counts on each side of that, from a start of 240 or more (one
    // step, then the loop), from 0 with the first step below 240 (seven),
    // and from 0 with the first step at 240 (six).
    {"three bytes after one step, one at a time", "\xFF\xFF\xFF\xFF", 0xFFFFFFFFu, 0x000FFFEFu},
    {"four bytes after one step, two at a time", "\xFF\xFF\xFF\xFF\xFF", 0xFFFFFFFFu, 0x00FFFFEFu},
    {"three bytes after seven steps", "abcdefghij", 0, 0x0ABAA66Au},
    {"four bytes after seven steps", "abcdefghijk", 0, 0x0BAA67ABu},
    {"three bytes after six steps", "\xF0" "abcdefgh", 0, 0x089A4AA8u},
    {"four bytes after six steps", "\xF0" "abcdefghi", 0, 0x09A4AA69u},
    // A pair whose value t before it has bits 8-23 set, where the two-byte
    // formula can go wrong: t's top nibble, folded into bits 8-11 of t << 4,
    // first completes the run of set bits that a carry from the pair's first
    // byte must cross, then, with bits 4-7 of t set, breaks it instead.
    {"fold completes the run that the pair's carry crosses", "\x01\xFF" "abc", 0x0F0FFFF0u, 0x00025783u},
    {"fold breaks the run before the pair's carry", "\x01\xFF" "abc", 0x0F0FFFFFu, 0x0F11A873u},
    // From the twelfth byte after the short paths, x86-64 goes on six bytes
    // at a time: the counts on each side of that, after one step, seven and
    // six. Then rounds of six whose one add carries out of bit 31, which
    // must take their six steps one at a time: the first round after one
    // step, after seven and after six, the second of a call, and the last
    // before five bytes that are left.
    {"eleven bytes after one step, in pairs", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0xFFFFFFFFu,
     0x0222221Fu},
    {"twelve bytes after one step, six at a time", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
     0xFFFFFFFFu, 0x022222CFu},
    {"eleven bytes after seven steps", "abcdefghijklmnopqr", 0, 0x09A31C32u},
    {"twelve bytes after seven steps", "abcdefghijklmnopqrs", 0, 0x0A31C303u},
    {"eleven bytes after six steps", "\xF0" "abcdefghijklmnop", 0, 0x0B69A310u},
    {"twelve bytes after six steps", "\xF0" "abcdefghijklmnopq", 0, 0x069A31C1u},
    {"first round after one step carries out of bit 31", "\xFFQo\xFF\xD8\xFFU\xFF\xE5\x86\xFF\xFF\xFF", 0xF0u,
     0x0153C7BFu},
    {"first round after seven steps carries out of bit 31",
     "\x07\xFF\xFF\xFFy\xFF\xFF\xFD\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xBB\xFF\xFF\xFF", 0, 0x05B91C1Fu},
    {"first round after six steps carries out of bit 31",
     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0x0Fu, 0x0222221Fu},
    {"second round carries out of bit 31", "\xFF\xFF\xBC\xFF\x10\xFF\x0B\xFF\xFF\xFF\xFF\xFF\xFF", 0xF0u,
     0x0663DFEFu},
    {"round before five bytes left carries out of bit 31",
     "_\xBF" "c\xC2\x16\xDAMt'\xFC[9\xDA\xC6\xAC\x05\xD5\xBE\xAB\xAC\xC9\xDE\xA3" "5", 0, 0x0A0D2165u},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

// A case's test name: its description, with '_' for what a name cannot hold.
template <typename Param>
std::string test_name(const testing::TestParamInfo<Param> &info)
{
    std::string name;
    for (const char *p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class Values : public testing::TestWithParam<Case> {};

TEST_P(Values, AreTheHashOfTheBytes)
{
    const Case &c = GetParam();
    EXPECT_EQ(__hash_more(c.bytes.data(), c.bytes.size(), c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Chosen, Values, testing::ValuesIn(cases), test_name<Case>);

// Every split of the sequence into consecutive pieces, with an empty piece
// (from a null address) between every two, gives the one-call value.
TEST(Chaining, EverySplitEqualsOneCall)
{
    const unsigned char bytes[] = {'a', 'b', 'c', 0x00, 0xFF, 'd', 0x80, 'e', 'f', 0x7F, 'g', 'h'};
    const size_t n = sizeof bytes;
    for (uint32_t start : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        const uint32_t whole = __hash_more(bytes, n, start);
        ASSERT_EQ(whole, model_hash(bytes, n, start));
        for (uint32_t cuts = 0; cuts < (1u << (n - 1)); ++cuts) {
            uint32_t h = __hash_more(nullptr, 0, start);
            size_t begin = 0;
            for (size_t i = 1; i <= n; ++i) {
                if (i == n || (cuts >> (i - 1) & 1)) {
                    h = __hash_more(bytes + begin, i - begin, h);
                    h = __hash_more(nullptr, 0, h);
                    begin = i;
                }
            }
            ASSERT_EQ(h, whole) << "start " << start << ", cuts " << cuts;
        }
    }
}

// Random lengths, alignments, start values and bytes against the model.
TEST(Model, AgreesOnRandomInputs)
{
    std::mt19937 random(20261222);
    std::vector<unsigned char> buffer(4096 + 64);
    for (unsigned char &b : buffer)
        b = static_cast<unsigned char>(random());
    const uint32_t special_starts[] = {0, 0x0FFFFFFFu, 0xF0000000u, 0xFFFFFFFFu, 0x80000000u};
    for (int round = 0; round < 20000; ++round) {
        size_t offset = random() % 64;
        size_t count = round % 4 == 0 ? random() % 4096 : random() % 40;
        uint32_t start = round % 7 == 0 ? special_starts[random() % 5] : uint32_t(random());
        const unsigned char *p = buffer.data() + offset;
        ASSERT_EQ(__hash_more(p, count, start), model_hash(p, count, start))
            << "offset " << offset << ", count " << count << ", start " << start;
    }
}

// The leading steps take a path without folds only for starts below 240,
// and from the seventh step on only when the first step stays below 240 too
// (a start below 15, or 15 with a first byte 0 to 15, or 14 with one below
// 16); the largest bytes reach the top nibble first, so all-0xFF keys from
// the starts around those bounds catch a bound that is off by one, and
// lengths up to 40 reach every early return, the join into the loop and,
// on x86-64, into the loop of pairs with each count left over after its
// rounds of four bytes, and the rounds of six with each count left over
// after them, on every path.
TEST(ShortPath, BoundaryStartsAgreeWithTheModel)
{
    std::mt19937 random(240);
    unsigned char ones[40], mixed[40];
    for (size_t i = 0; i < sizeof ones; ++i) {
        ones[i] = 0xFF;
        mixed[i] = static_cast<unsigned char>(random());
    }
    for (uint32_t start : {0u, 1u, 13u, 14u, 15u, 16u, 238u, 239u, 240u, 241u, 255u, 256u, 0x0FFFFFFFu,
                           0xFFFFFFFFu})
        for (size_t count = 1; count <= sizeof ones; ++count) {
            EXPECT_EQ(__hash_more(ones, count, start), model_hash(ones, count, start))
                << "all 0xFF, start " << start << ", count " << count;
            EXPECT_EQ(__hash_more(mixed, count, start), model_hash(mixed, count, start))
                << "random bytes, start " << start << ", count " << count;
        }
}

// Keys whose unfolded sum, s * 16^n + the bytes' shares, lands just below or
// on the value where a fold starts: 2^28 after six steps, 2^32 after seven
// (where the step's carry drops out), and the largest sums that the first
// step at 239 allows against the smallest that 240 gives. On x86-64 the loop
// takes two bytes at a time, whose formula holds unless bits 8-23 of the
// value before the pair are all set, and then only when the pair's first
// byte carries into bit 28: the last rows put such a pair's first byte last,
// after one step from a start of 240 or more, after seven from 0, and after
// six from a first step of 240, with and without the carry. The loop takes
// two pairs a round, then a pair and a byte that are left, so four rows end
// with such a pair itself, its second byte 0, after seven steps: second in
// a round, and the pair left over after a round, which more bytes make the
// next round's first. The sum is checked first, so that each case is where
// it says it is; then the value, and each count with up to 12 more bytes,
// which go on in the loop.
struct Boundary {
    const char *what;
    uint32_t start;
    std::vector<unsigned char> bytes;
    uint64_t sum;
    uint32_t expected;
};

void PrintTo(const Boundary &c, std::ostream *os) { *os << c.what; }

const Boundary boundaries[] = {
    {"six steps from 0 reach 2^28 - 1", 0, {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 0x0FFFFFFFu, 0x0FFFFFFFu},
    {"six steps from 0 reach 2^28", 0, {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x10}, 0x10000000u, 0x00000010u},
    {"six steps from 15 reach 2^28 - 1", 15, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 0x0FFFFFFFu, 0x0FFFFFFFu},
    {"six steps from 15 reach 2^28", 15, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x10}, 0x10000000u, 0x00000010u},
    {"seven steps reach 2^32 - 1", 0, {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 0xFFFFFFFFu, 0x0FFFFF0Fu},
    {"seven steps reach 2^32", 0, {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0xF0}, 0x100000000u, 0},
    {"first step 239 from 14, six 0xFF", 14, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x0FFFFFEFu, 0x0FFFFFEFu},
    {"first step 239 from 14, seven 0xFF", 14, {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFEFu,
     0x0FFFFF1Fu},
    {"first step 239 from 0, seven 0xFF", 0, {0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFEFu,
     0x0FFFFF1Fu},
    {"first step 240 from 15, six 0xFF", 15, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x100FFFEFu, 0x000FFFFFu},
    {"first step 240 from 15, seven 0xFF", 15, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x100FFFFEFu,
     0x010000EFu},
    {"first step 240 from 0, seven 0xFF", 0, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x100FFFFEFu,
     0x010000EFu},
    {"pair after one step carries into 2^28", 0x000FFFFFu, {0x0F, 0x10}, 0x10000000u, 0x00000010u},
    {"pair after one step stops at 2^28 - 1", 0x000FFFFFu, {0x0F, 0x0F}, 0x0FFFFFFFu, 0x0FFFFFFFu},
    {"pair's smallest carry into 2^28", 0x000FFFFFu, {0x01, 0xFF}, 0x1000000Fu, 0x0000001Fu},
    {"pair's largest sum below 2^28", 0x000FFFFFu, {0x01, 0xEF}, 0x0FFFFFFFu, 0x0FFFFFFFu},
    {"pair after seven steps carries into 2^28", 0, {0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x10},
     0x10000000u, 0x00000010u},
    {"pair after seven steps stops at 2^28 - 1", 0, {0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F},
     0x0FFFFFFFu, 0x0FFFFFFFu},
    {"second pair of a round carries into 2^28", 0,
     {0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x10, 0x00}, 0x100000000u, 0x00000100u},
    {"second pair of a round stops at 2^28 - 1", 0,
     {0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00}, 0xFFFFFFF0u, 0x0FFFFF00u},
    {"pair after a round carries into 2^28", 0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x10, 0x00}, 0x100000000u, 0x00000100u},
    {"pair after a round stops at 2^28 - 1", 0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00}, 0xFFFFFFF0u, 0x0FFFFF00u},
    {"pair after six steps carries into 2^32", 15, {0x00, 0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x10}, 0x100000000u,
     0},
    {"pair after six steps stops at 2^32 - 1", 15, {0x00, 0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 0xFFFFFFFFu,
     0x0FFFFF0Fu},
};

class Boundaries : public testing::TestWithParam<Boundary> {};

TEST_P(Boundaries, FoldWhereTheSumSays)
{
    const Boundary &c = GetParam();
    uint64_t sum = c.start;
    for (unsigned char b : c.bytes)
        sum = sum * 16 + b;
    ASSERT_EQ(sum, c.sum);
    const unsigned char *p = c.bytes.data();
    const size_t n = c.bytes.size();
    ASSERT_EQ(model_hash(p, n, c.start), c.expected);
    EXPECT_EQ(__hash_more(p, n, c.start), c.expected);
    std::vector<unsigned char> longer = c.bytes;
    const unsigned char tail[] = {'a', 0xFF, 0x00, 'b', 0xF0, 0x0F, 'c', 0x10, 0xEF, 'd', 0x80, 'e'};
    for (unsigned char b : tail) {
        longer.push_back(b);
        EXPECT_EQ(__hash_more(longer.data(), longer.size(), c.start),
                  model_hash(longer.data(), longer.size(), c.start))
            << longer.size() - n << " more bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(ShortPath, Boundaries, testing::ValuesIn(boundaries), test_name<Boundary>);

// 239 is the largest start whose five steps stay below 2^28 on the largest
// bytes; from 240 the fifth step folds. Tied to the model's own values, so
// that the test shows the fold is where the bound says it is.
TEST(ShortPath, FifthStepFoldsFromTwoHundredForty)
{
    const unsigned char ones[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(model_hash(ones, 5, 239), 0x0FFFFFEFu);
    EXPECT_EQ(__hash_more(ones, 5, 239), 0x0FFFFFEFu);
    EXPECT_EQ(__hash_more(ones, 5, 240), 0x000FFFFFu);
}

// Each single byte value from each kind of start value.
TEST(Model, AgreesOnEveryByteValue)
{
    for (uint32_t start : {0u, 0x0FFFFFFFu, 0xF0000000u, 0xFFFFFFFFu, 0x0ABCDEF1u}) {
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v)};
            ASSERT_EQ(__hash_more(b, 1, start), model_hash(b, 1, start)) << v;
            ASSERT_EQ(__hash_more(b, 2, start), model_hash(b, 2, start)) << v;
        }
    }
}

}  // namespace
