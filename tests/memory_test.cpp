// SPDX-License-Identifier: MIT
// What __hash_more reads: only [data, data + count), nothing for a count of
// 0, and all of a count above 2^31, and above 2^32 where counts are wider.

#include "cur_hash.h"
#include "model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One page between two pages that fault on any access. It is filled, then
// made read-only, so that a write into the caller's bytes faults too.
class GuardedPage : public testing::Test {
protected:
    void SetUp() override
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        void *m = mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        low_guard = static_cast<unsigned char *>(m);
        first = low_guard + page;
        high_guard = first + page;
        ASSERT_EQ(mprotect(first, page, PROT_READ | PROT_WRITE), 0);
        for (size_t i = 0; i < page; ++i)
            first[i] = static_cast<unsigned char>(i * 131 + 7);
        ASSERT_EQ(mprotect(first, page, PROT_READ), 0);
    }
    void TearDown() override
    {
        if (low_guard != nullptr)
            munmap(low_guard, 3 * page);
    }

    size_t page = 0;
    unsigned char *low_guard = nullptr;
    unsigned char *first = nullptr;
    unsigned char *high_guard = nullptr;
};

// From 0 the first steps take their own path for each count up to 7, from
// a large start the loop takes them all.
TEST_F(GuardedPage, ReadsOnlyInsideTheRun)
{
    for (uint32_t start : {0u, 0x9E3779B9u})
        for (size_t count : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(6), size_t(7),
                             size_t(8), size_t(9), size_t(15), size_t(16), size_t(17), size_t(63), size_t(64),
                             size_t(65), page - 1, page}) {
            // Ending at the high guard, and beginning at the low one.
            EXPECT_EQ(__hash_more(high_guard - count, count, start), model_hash(high_guard - count, count, start))
                << "start " << start << ", count " << count;
            EXPECT_EQ(__hash_more(first, count, start), model_hash(first, count, start))
                << "start " << start << ", count " << count;
        }
}

// On x86-64 six bytes a round from the twelfth byte after the short paths,
// then the bytes left in pairs: every count from there to four rounds and
// five left, from a start of 240 or more (one step first), from 0 (seven)
// and from 15 (six, as the first step is 240 or more).
TEST_F(GuardedPage, ReadsOnlyInsideTheRunInRoundsOfSix)
{
    for (uint32_t start : {0u, 15u, 0x9E3779B9u})
        for (size_t count = 12; count <= 7 + 4 * 6 + 5; ++count) {
            EXPECT_EQ(__hash_more(high_guard - count, count, start), model_hash(high_guard - count, count, start))
                << "start " << start << ", count " << count;
            EXPECT_EQ(__hash_more(first, count, start), model_hash(first, count, start))
                << "start " << start << ", count " << count;
        }
}

TEST_F(GuardedPage, CountZeroReadsNothing)
{
    for (uint32_t start : {0u, 0xF0000000u, 0xFFFFFFFFu, 0x12345678u}) {
        EXPECT_EQ(__hash_more(nullptr, 0, start), start);
        EXPECT_EQ(__hash_more(low_guard, 0, start), start);
        EXPECT_EQ(__hash_more(high_guard, 0, start), start);
    }
}

// The guards and the read-only page really fault, so the tests above would
// catch a read past either end and a write into the bytes.
TEST_F(GuardedPage, FaultsOnOneByteTooManyAndOnAWrite)
{
    EXPECT_DEATH(__hash_more(high_guard - 4, 5, 0), "");
    EXPECT_DEATH(__hash_more(low_guard + page - 1, 5, 0), "");
    EXPECT_DEATH(*static_cast<volatile unsigned char *>(first) = 1, "");
}

// Zero bytes then 'a': only a hash that reaches the last byte gives 0x61,
// while one that stops early, or takes the count as negative, gives 0.
void expect_last_byte_reached(uint64_t wide_count, const char *what)
{
    if (wide_count > SIZE_MAX)
        GTEST_SKIP() << "counts here are " << 8 * sizeof(size_t) << " bits wide";
    const size_t count = size_t(wide_count);
    void *m = mmap(nullptr, count, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        GTEST_SKIP() << "no mapping of " << what << " bytes here: " << std::strerror(errno);
    // Through an integer, since on a 32-bit target the compiler takes any
    // object to be smaller than 2^31 bytes and warns about the last byte.
    *reinterpret_cast<unsigned char *>(reinterpret_cast<uintptr_t>(m) + count - 1) = 'a';
    EXPECT_EQ(__hash_more(m, count, 0), 0x00000061u);
    munmap(m, count);
}

TEST(LargeCount, AboveTwoToTheThirtyOneIsHonoured)
{
    expect_last_byte_reached((uint64_t(1) << 31) + 1, "2^31 + 1");
}

// A count or an index cut to 32 bits would stop after one byte, or never.
TEST(LargeCount, AboveTwoToTheThirtyTwoIsHonoured)
{
    expect_last_byte_reached((uint64_t(1) << 32) + 1, "2^32 + 1");
}

}  // namespace
