// Times __hash_more against the other forms of the loop, side by side in one
// run, and prints a summary of throughput, cycles per byte (from a chain of
// dependent adds timed in the same run) and ratios, then the latency of short
// keys hashed from 0 against the loaders' form for names and against the
// serial start. Google Benchmark's own output goes only to --raw_output.

#include "cur_hash.h"
#include "forms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HashFn = uint32_t (*)(const void *, size_t, uint32_t) noexcept;

struct Form {
    const char *name;
    HashFn fn;
};
const Form forms[] = {
    {"cur_hash", __hash_more},
    {"literal", hash_more_literal},
    {"loader", hash_more_loader},
};

// Short keys hashed from 0, each call's address waiting on the last result.
// The table's ratios are cur_hash's time over the last two forms'.
const Form start0_forms[] = {
    {"cur_hash", __hash_more},
    {"literal", hash_more_literal},
    {"loader", hash_more_loader},
    {"serial", hash_more_serial},
    {"peer", hash_more_peer},
};
const size_t start0_sizes[] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24};

const size_t sizes[] = {1, 4, 8, 16, 64, 1024, 64 * 1024, 1024 * 1024};
const size_t largest = 1024 * 1024;

// 64 name-like keys, each in its own 32-byte slot.
const size_t key_slots = 64, key_slot = 32;

std::vector<unsigned char> random_bytes, text_bytes, key_bytes;

void make_inputs()
{
    std::mt19937 random(42);
    random_bytes.resize(largest);
    text_bytes.resize(largest);
    for (size_t i = 0; i < largest; ++i) {
        random_bytes[i] = static_cast<unsigned char>(random());
        text_bytes[i] = static_cast<unsigned char>(' ' + random() % 95);
    }
    const char name_chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    key_bytes.resize(key_slots * key_slot);
    for (unsigned char &b : key_bytes)
        b = static_cast<unsigned char>(name_chars[random() % (sizeof name_chars - 1)]);
}

// Independent calls, each from start value 0: throughput.
void independent(benchmark::State &state, HashFn fn, const std::vector<unsigned char> *input, size_t n)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(input->data(), n, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Each call goes on from the last result: latency as a caller sees it.
void chained(benchmark::State &state, HashFn fn, size_t n)
{
    uint32_t h = 0;
    for (auto _ : state)
        h = fn(random_bytes.data(), n, h);
    benchmark::DoNotOptimize(h);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// A block of calls on a different key each, from start 0, each address
// depending on the last result (h >> 31 is 0, as every result of a non-empty
// key is below 2^28, but the compiler cannot know it): the latency of a
// lookup loop. Returns nanoseconds per call.
double start0_block(HashFn fn, size_t n)
{
    const int rounds = 16;
    uint32_t h = 0;
    auto begin = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < key_slots; ++k)
            h = fn(key_bytes.data() + k * key_slot + (h >> 31), n, 0);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(h);
    return std::chrono::duration<double, std::nano>(end - begin).count() / double(rounds * key_slots);
}

const int start0_forms_count = sizeof start0_forms / sizeof start0_forms[0];

// The forms take turns block by block, in a rotating order, so that a slow
// spell of this shared machine lands on all of them alike; each figure is
// the median over its blocks.
std::vector<std::array<double, start0_forms_count>> measure_start0(int blocks)
{
    std::vector<std::array<double, start0_forms_count>> table;
    for (size_t n : start0_sizes) {
        std::vector<double> times[start0_forms_count];
        for (int b = 0; b < blocks; ++b)
            for (int f = 0; f < start0_forms_count; ++f) {
                int form = (f + b) % start0_forms_count;
                times[form].push_back(start0_block(start0_forms[form].fn, n));
            }
        std::array<double, start0_forms_count> medians;
        for (int f = 0; f < start0_forms_count; ++f) {
            std::nth_element(times[f].begin(), times[f].begin() + blocks / 2, times[f].end());
            medians[f] = times[f][size_t(blocks / 2)];
        }
        table.push_back(medians);
    }
    return table;
}

#if defined(__x86_64__) || defined(__i386__)
#define ADD_CHAIN "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
#elif defined(__aarch64__)
#define ADD_CHAIN "add %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1"
#endif

#ifdef ADD_CHAIN
// A chain of dependent one-cycle adds: its time per add is the cycle time.
// The addend is a register, so no renamer can fold the adds away.
void add_chain(benchmark::State &state)
{
    uint64_t x = 0, one = 1;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            asm volatile(ADD_CHAIN : "+r"(x) : "r"(one));
}
#endif

// Keeps each benchmark's median seconds per iteration for the summary; the
// console report it would print is kept in raw, for --raw_output.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular)
    {
        SetOutputStream(&raw);
        SetErrorStream(&raw);
    }
    std::ostringstream raw;
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
                seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string name(const char *kind, const char *form, size_t size)
{
    return std::string(kind) + "/" + form + "/" + std::to_string(size);
}

// The forms must agree before their times mean anything.
bool forms_agree()
{
    for (const auto *input : {&random_bytes, &text_bytes})
        for (size_t n : sizes)
            for (uint32_t start : {0u, 0xFFFFFFFFu})
                for (const Form &form : forms)
                    if (form.fn(input->data(), n, start) != __hash_more(input->data(), n, start)) {
                        std::fprintf(stderr, "%s differs from cur_hash on %zu bytes\n", form.name, n);
                        return false;
                    }
    for (size_t n : start0_sizes)
        for (size_t k = 0; k < key_slots; ++k)
            for (const Form &form : start0_forms)
                if (form.fn(&key_bytes[k * key_slot], n, 0) != __hash_more(&key_bytes[k * key_slot], n, 0)) {
                    std::fprintf(stderr, "%s differs from cur_hash on key %zu of %zu bytes\n", form.name, k, n);
                    return false;
                }
    return true;
}

void print_summary(const std::map<std::string, double> &seconds)
{
    auto find = [&](const std::string &key) {
        auto it = seconds.find(key);
        return it == seconds.end() ? 0.0 : it->second;
    };
    // The clock may change speed during the run; a one-cycle add can not be
    // faster than a cycle, so the fastest chain is the best estimate.
    double cycle = 0;
    for (const auto &[key, value] : seconds)
        if (key.rfind("add_chain", 0) == 0 && (cycle == 0 || value / 4000 < cycle))
            cycle = value / 4000;
    if (cycle > 0)
        std::printf("Summary (median of 7; cycle time %.3f ns from the fastest add chain)\n", cycle * 1e9);
    else
        std::printf("Summary (median of 7; no add chain ran, so there is no cycle estimate: '-')\n");
    auto per_byte = [&](double t, size_t n) {
        char text[16];
        if (cycle > 0)
            std::snprintf(text, sizeof text, "%.2f", t / n / cycle);
        else
            std::snprintf(text, sizeof text, "-");
        return std::string(text);
    };
    std::printf("%-8s %8s | %9s %9s %9s | %6s %6s %6s | %9s %9s\n", "input", "bytes", "cur_hash",
                "literal", "loader", "cyc/B", "cyc/B", "cyc/B", "x literal", "x loader");
    std::printf("%-8s %8s | %9s %9s %9s | %6s %6s %6s | %9s %9s\n", "", "", "MB/s", "MB/s", "MB/s",
                "cur", "lit", "load", "", "");
    for (const char *kind : {"random", "text", "chained"}) {
        for (size_t n : sizes) {
            double t[3];
            bool have = true;
            for (int f = 0; f < 3; ++f)
                have &= (t[f] = find(name(kind, forms[f].name, n))) > 0;
            if (!have)
                continue;
            std::printf("%-8s %8zu | %9.0f %9.0f %9.0f | %6s %6s %6s | %9.2f %9.2f\n", kind, n,
                        n / t[0] / 1e6, n / t[1] / 1e6, n / t[2] / 1e6, per_byte(t[0], n).c_str(),
                        per_byte(t[1], n).c_str(), per_byte(t[2], n).c_str(), t[1] / t[0], t[2] / t[0]);
        }
    }
    std::printf("MB/s is 10^6 bytes a second; the x columns are cur_hash's speed over the\n"
                "other form's; 'chained' calls go on from the last result, so they show\n"
                "latency per call, and a call's fixed cost weighs most on short keys.\n");
}

// The from-0 latency table; with a path, also its figures as columns of
// nanoseconds (bytes, then one column a form) for a chart.
void print_start0(const std::vector<std::array<double, start0_forms_count>> &table, int blocks,
                  const char *data_path)
{
    FILE *data = data_path ? std::fopen(data_path, "w") : nullptr;
    if (data_path && !data)
        std::fprintf(stderr, "cannot write %s: %s\n", data_path, std::strerror(errno));
    std::printf("\nFrom start 0: latency per call in ns (median of %d blocks of %zu calls a form,\n"
                "the forms taking turns; a different name-like key each call, its address\n"
                "waiting on the last result)\n",
                blocks, 16 * key_slots);
    const int serial = start0_forms_count - 2, peer = start0_forms_count - 1;
    std::printf("%5s |", "bytes");
    for (const Form &form : start0_forms)
        std::printf(" %9s", form.name);
    std::printf(" | %13s %15s\n", "cur_hash/peer", "cur_hash/serial");
    if (data) {
        std::fprintf(data, "# bytes");
        for (const Form &form : start0_forms)
            std::fprintf(data, " %s", form.name);
        std::fprintf(data, " (ns per call)\n");
    }
    for (size_t i = 0; i < table.size(); ++i) {
        std::printf("%5zu |", start0_sizes[i]);
        for (double v : table[i])
            std::printf(" %9.2f", v);
        std::printf(" | %13.2f %15.2f\n", table[i][0] / table[i][peer], table[i][0] / table[i][serial]);
        if (data) {
            std::fprintf(data, "%zu", start0_sizes[i]);
            for (double v : table[i])
                std::fprintf(data, " %.4f", v);
            std::fprintf(data, "\n");
        }
    }
    std::printf("cur_hash/peer is cur_hash's time over the peer's, cur_hash/serial over the\n"
                "serial start's: below 1 is faster.\n");
    if (data)
        std::fclose(data);
}

}  // namespace

int main(int argc, char **argv)
{
    make_inputs();
    if (!forms_agree())
        return 1;

    // Ours rather than Google Benchmark's: --start0_data=FILE, where to write
    // the from-0 latency figures, and --raw_output=FILE, where to write
    // Google Benchmark's own report.
    const char *start0_data = nullptr, *raw_output = nullptr;
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--start0_data=", 14) == 0)
            start0_data = argv[i] + 14;
        else if (std::strncmp(argv[i], "--raw_output=", 13) == 0)
            raw_output = argv[i] + 13;
        else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
    }

    auto settle = [](benchmark::internal::Benchmark *b) {
        b->MinTime(0.1)->Repetitions(7)->DisplayAggregatesOnly(true);
    };
    // Size-major, so the three forms of one case run next to each other in
    // time, with the clock measured between the sizes.
    for (size_t n : sizes) {
#ifdef ADD_CHAIN
        settle(benchmark::RegisterBenchmark(("add_chain/" + std::to_string(n)).c_str(), add_chain));
#endif
        for (const Form &form : forms) {
            settle(benchmark::RegisterBenchmark(name("random", form.name, n).c_str(), independent,
                                                form.fn, &random_bytes, n));
            settle(benchmark::RegisterBenchmark(name("text", form.name, n).c_str(), independent,
                                                form.fn, &text_bytes, n));
            if (n <= 16)
                settle(benchmark::RegisterBenchmark(name("chained", form.name, n).c_str(), chained,
                                                    form.fn, n));
        }
    }

    // Repetitions of all the cases are shuffled together, so that a slow
    // spell of this shared machine spreads over every form alike.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    Collector collector;
    size_t ran = benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    if (raw_output) {
        std::ofstream out(raw_output);
        out << collector.raw.str();
        if (!out.flush())
            std::fprintf(stderr, "cannot write %s\n", raw_output);
    }
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark matched the filter\n");
        return 1;
    }
    print_summary(collector.seconds);
    // Measured after the rest, so that a filter for Google Benchmark's cases
    // still ends with this table.
    const int blocks = 4001;
    print_start0(measure_start0(blocks), blocks, start0_data);
    return 0;
}
