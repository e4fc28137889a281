// SPDX-License-Identifier: MIT
// __hash_more keeps no state: threads hashing at once, over one shared buffer
// and over buffers of their own, get what one thread gets alone. Under
// ThreadSanitizer a write to anything shared is also reported as a race.

#include "cur_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

const int thread_count = 8;
const int rounds = 200;

// The values of every prefix of bytes, from a start value of its own each.
std::vector<uint32_t> prefix_values(const std::vector<unsigned char> &bytes)
{
    std::vector<uint32_t> values;
    for (size_t n = 0; n <= bytes.size(); ++n)
        values.push_back(__hash_more(bytes.data(), n, uint32_t(n * 0x9E3779B9u)));
    return values;
}

std::vector<unsigned char> random_bytes(unsigned seed, size_t n)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(n);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

TEST(Threads, AgreeWithOneThread)
{
    const std::vector<unsigned char> shared = random_bytes(1, 300);
    std::vector<std::vector<unsigned char>> own;
    for (int t = 0; t < thread_count; ++t)
        own.push_back(random_bytes(100 + unsigned(t), 100 + 37 * size_t(t)));

    // What one thread gets, before any other runs.
    const std::vector<uint32_t> shared_want = prefix_values(shared);
    std::vector<std::vector<uint32_t>> own_want;
    for (const auto &bytes : own)
        own_want.push_back(prefix_values(bytes));

    std::vector<int> mismatches(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                mismatches[size_t(t)] += prefix_values(shared) != shared_want;
                mismatches[size_t(t)] += prefix_values(own[size_t(t)]) != own_want[size_t(t)];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

}  // namespace
