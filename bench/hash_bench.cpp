// SPDX-License-Identifier: MIT
// Times __hash_more against the other forms of the loop, side by side in one
// run, and prints a summary of throughput, cycles per byte (from a chain of
// dependent adds timed in the same run) and ratios. Google Benchmark's own
// output goes only to --raw_output.
//
// With --turns=FILE it instead times the forms taking turns, block by block:
// short keys hashed from 0, chained calls, keys of mixed lengths from 0 and
// chained, and long input, writing the figures to FILE; run.sh runs that in
// several processes, and --turns_report FILE... prints each figure's median
// and range over them.

#include "cur_hash.h"
#include "forms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HashFn = uint32_t (*)(const void *, size_t, uint32_t) noexcept;

enum Starts { any_start, start0_only };
struct Form {
    const char *name;
    HashFn fn;
    Starts starts;
    const char *description;
};
// Every form of the list, as the tables from start 0 time them.
#define CUR_HASH_BENCH_FORM(name, function, starts, description) {#name, function, starts, description},
constexpr Form start0_forms[] = {CUR_HASH_BENCH_FORMS(CUR_HASH_BENCH_FORM)};
#undef CUR_HASH_BENCH_FORM
constexpr int start0_forms_count = sizeof start0_forms / sizeof start0_forms[0];

// Every table times the forms of any start, which come first in the list;
// the tables from start 0 time them all.
constexpr int any_start_count()
{
    int n = 0;
    while (n < start0_forms_count && start0_forms[n].starts == any_start)
        ++n;
    for (int f = n; f < start0_forms_count; ++f)
        if (start0_forms[f].starts == any_start)
            return -1;
    return n;
}
const Form *const forms = start0_forms;
constexpr int forms_count = any_start_count();
static_assert(forms_count > 0, "the forms of any start come first in the list");
static_assert(start0_forms[0].fn == __hash_more, "__hash_more leads the list: every ratio is over its time");

// The column of the form called name, for the ratios; exits when the list
// lacks it.
int form_index(const char *name)
{
    for (int f = 0; f < start0_forms_count; ++f)
        if (std::strcmp(start0_forms[f].name, name) == 0)
            return f;
    std::fprintf(stderr, "no form called %s in the list of forms\n", name);
    std::exit(1);
}

// Short keys hashed from 0, each call's address waiting on the last result.
const size_t start0_sizes[] = {1, 2, 3, 4, 5, 6, 8, 12, 16, 24};

// Chained calls, each going on from the last result.
const size_t chained_sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 16};

const size_t sizes[] = {1, 4, 8, 16, 64, 1024, 64 * 1024, 1024 * 1024};

// Mixed lengths: each call takes the next length of a fixed pseudo-random
// sequence, 2 to the row's size, so that no predictor learns which count
// comes next, as in a lookup of names of different lengths. From 0 on the
// name-like keys, and chained on the random bytes.
const size_t mixed_sizes[] = {16, 32};
const size_t mixed_count = 1024;

// Long input in turns: calls of these sizes.
const size_t long_sizes[] = {64 * 1024, 1024 * 1024};

// Independent calls take their bytes from a pool far larger than any one
// call, each call the next bytes: hashing one buffer again and again would
// let the branch predictor learn the data, which favours a form that
// branches on it.
const size_t pool = 16 * 1024 * 1024;

// 64 name-like keys, each in its own 32-byte slot.
const size_t key_slots = 64, key_slot = 32;

std::vector<unsigned char> random_bytes, text_bytes, key_bytes;
std::map<size_t, std::vector<size_t>> mixed_lengths;

void make_inputs()
{
    std::mt19937 random(42);
    random_bytes.resize(pool);
    text_bytes.resize(pool);
    for (size_t i = 0; i < pool; ++i) {
        random_bytes[i] = static_cast<unsigned char>(random());
        text_bytes[i] = static_cast<unsigned char>(' ' + random() % 95);
    }
    const char name_chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    key_bytes.resize(key_slots * key_slot);
    for (unsigned char &b : key_bytes)
        b = static_cast<unsigned char>(name_chars[random() % (sizeof name_chars - 1)]);
    // A sequence of its own, so that the lengths do not move with the bytes.
    std::mt19937 lengths(7);
    for (size_t most : mixed_sizes)
        for (size_t c = 0; c < mixed_count; ++c)
            mixed_lengths[most].push_back(2 + lengths() % (most - 1));
}

// Where a call on n bytes of the pool goes on from the last call at offset:
// the next n bytes, or the pool's start when they would not fit twice.
size_t next_offset(size_t offset, size_t n)
{
    return offset + 2 * n <= pool ? offset + n : 0;
}

// Independent calls, each from start value 0 on the next bytes of the pool:
// throughput.
void independent(benchmark::State &state, HashFn fn, const std::vector<unsigned char> *input, size_t n)
{
    size_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(input->data() + offset, n, 0));
        offset = next_offset(offset, n);
    }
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

// Nanoseconds per call of a block of calls that body makes.
template <typename Body>
double per_call(int calls, Body body)
{
    auto begin = std::chrono::steady_clock::now();
    body();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - begin).count() / calls;
}

const int block_rounds = 16;

// The length of a block's c-th call: the row's size every time, or the c-th
// of the mixed sequence for lengths 2 to the row's size. The fixed length
// leaves the call counter unused, so its blocks compile as if it were not
// there.
struct Fixed {
    size_t n;
    size_t operator()(size_t) const { return n; }
};
struct Mixed {
    const std::vector<size_t> &lengths;
    size_t operator()(size_t c) const { return lengths[c]; }
};

// A block of calls on a different key each, from start 0, each address
// depending on the last result (h >> 31 is 0, as every result of a non-empty
// key is below 2^28, but the compiler cannot know it): the latency of a
// lookup loop. Returns nanoseconds per call.
template <typename Length>
double start0_block(HashFn fn, Length length)
{
    uint32_t h = 0;
    double t = per_call(block_rounds * int(key_slots), [&] {
        size_t c = 0;
        for (int r = 0; r < block_rounds; ++r)
            for (size_t k = 0; k < key_slots; ++k, c = (c + 1) % mixed_count)
                h = fn(key_bytes.data() + k * key_slot + (h >> 31), length(c), 0);
    });
    benchmark::DoNotOptimize(h);
    return t;
}

// A block of chained calls, each going on from the last result (mostly
// large starts), over the random bytes in 64 slots. Returns nanoseconds per
// call.
template <typename Length>
double chained_block(HashFn fn, Length length)
{
    uint32_t h = 0;
    double t = per_call(block_rounds * int(key_slots), [&] {
        size_t c = 0;
        for (int r = 0; r < block_rounds; ++r)
            for (size_t k = 0; k < key_slots; ++k, c = (c + 1) % mixed_count)
                h = fn(random_bytes.data() + k * key_slot, length(c), h);
    });
    benchmark::DoNotOptimize(h);
    return t;
}

// A block of 1 MiB of long input in independent calls of n bytes from 0,
// each on the next bytes of the pool, wherever the last block stopped.
// Returns nanoseconds per byte.
double long_block(HashFn fn, size_t n)
{
    static size_t offset = 0;
    const int calls = int((1024 * 1024) / n);
    return per_call(calls, [&] {
               for (int c = 0; c < calls; ++c) {
                   benchmark::DoNotOptimize(fn(random_bytes.data() + offset, n, 0));
                   offset = next_offset(offset, n);
               }
           }) / double(n);
}

#if defined(__x86_64__) || defined(__i386__)
#define ADD_CHAIN "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
#elif defined(__aarch64__)
#define ADD_CHAIN "add %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1\n\tadd %0, %0, %1"
#endif

#ifdef ADD_CHAIN
// A chain of 4 * rounds dependent one-cycle adds: its time per add is the
// cycle time. The addend is a register, so no renamer can fold the adds away.
void add_chain_rounds(int rounds)
{
    uint64_t x = 0, one = 1;
    for (int i = 0; i < rounds; ++i)
        asm volatile(ADD_CHAIN : "+r"(x) : "r"(one));
}

// The chain as a benchmark of the throughput table, 4000 adds an iteration.
void add_chain(benchmark::State &state)
{
    for (auto _ : state)
        add_chain_rounds(1000);
}
#endif

// The cycle time in ns, from the fastest of many blocks of the chain of
// adds; 0 where no chain is written for the processor.
double cycle_time()
{
    double best = 0;
#ifdef ADD_CHAIN
    for (int b = 0; b < 200; ++b) {
        double t = per_call(4 * 10000, [] { add_chain_rounds(10000); });
        if (best == 0 || t < best)
            best = t;
    }
#endif
    return best;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The forms take turns block by block, in a rotating order, so that a slow
// spell of this shared machine lands on all of them alike; each figure is
// the median over its blocks. One row a size, one column a form.
template <typename Block>
std::vector<std::vector<double>> measure_turns(Block block, const Form *fs, int count, const size_t *sizes_begin,
                                               const size_t *sizes_end, int blocks)
{
    std::vector<std::vector<double>> table;
    for (const size_t *n = sizes_begin; n != sizes_end; ++n) {
        std::vector<std::vector<double>> times(static_cast<size_t>(count));
        for (int b = 0; b < blocks; ++b)
            for (int f = 0; f < count; ++f) {
                int form = (f + b) % count;
                times[size_t(form)].push_back(block(fs[form].fn, *n));
            }
        std::vector<double> medians;
        for (const auto &t : times)
            medians.push_back(median(t));
        table.push_back(medians);
    }
    return table;
}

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
                for (const Form &form : start0_forms)
                    if ((start == 0 || form.starts == any_start) &&
                        form.fn(input->data(), n, start) != __hash_more(input->data(), n, start)) {
                        std::fprintf(stderr, "%s differs from cur_hash on %zu bytes from %08x\n", form.name, n,
                                     unsigned(start));
                        return false;
                    }
    for (size_t n = 1; n <= key_slot; ++n)
        for (size_t k = 0; k < key_slots; ++k)
            for (const Form &form : start0_forms)
                if (form.fn(&key_bytes[k * key_slot], n, 0) != __hash_more(&key_bytes[k * key_slot], n, 0)) {
                    std::fprintf(stderr, "%s differs from cur_hash on key %zu of %zu bytes\n", form.name, k, n);
                    return false;
                }
    return true;
}

// Each case of the throughput table runs this many times; the table gives
// the median.
const int repetitions = 7;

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
        std::printf("Summary (median of %d; cycle time %.3f ns from the fastest add chain)\n", repetitions,
                    cycle * 1e9);
    else
        std::printf("Summary (median of %d; no add chain ran, so there is no cycle estimate: '-')\n",
                    repetitions);
    auto per_byte = [&](double t, size_t n) {
        char text[16];
        if (cycle > 0)
            std::snprintf(text, sizeof text, "%.2f", t / n / cycle);
        else
            std::snprintf(text, sizeof text, "-");
        return std::string(text);
    };
    // Three groups of columns, one column a form in each: MB/s, cycles a
    // byte, and cur_hash's speed over each other form's.
    std::printf("%-8s %8s |", "input", "bytes");
    for (int f = 0; f < forms_count; ++f)
        std::printf(" %9s", forms[f].name);
    std::printf(" |");
    for (int f = 0; f < forms_count; ++f)
        std::printf(" %9s", "cyc/B");
    std::printf(" |");
    for (int f = 1; f < forms_count; ++f)
        std::printf(" %10s", ("x " + std::string(forms[f].name)).c_str());
    std::printf("\n%-8s %8s |", "", "");
    for (int f = 0; f < forms_count; ++f)
        std::printf(" %9s", "MB/s");
    std::printf(" |");
    for (int f = 0; f < forms_count; ++f)
        std::printf(" %9s", forms[f].name);
    std::printf(" |\n");
    for (const char *kind : {"random", "text", "chained"}) {
        for (size_t n : sizes) {
            double t[forms_count];
            bool have = true;
            for (int f = 0; f < forms_count; ++f)
                have &= (t[f] = find(name(kind, forms[f].name, n))) > 0;
            if (!have)
                continue;
            std::printf("%-8s %8zu |", kind, n);
            for (int f = 0; f < forms_count; ++f)
                std::printf(" %9.0f", n / t[f] / 1e6);
            std::printf(" |");
            for (int f = 0; f < forms_count; ++f)
                std::printf(" %9s", per_byte(t[f], n).c_str());
            std::printf(" |");
            for (int f = 1; f < forms_count; ++f)
                std::printf(" %10.2f", t[f] / t[0]);
            std::printf("\n");
        }
    }
    std::printf("MB/s is 10^6 bytes a second; the x columns are cur_hash's speed over the\n"
                "other form's; 'random' and 'text' calls take the next bytes of a pool of\n"
                "16 MiB each time; 'chained' calls go on from the last result, so they show\n"
                "latency per call, and a call's fixed cost weighs most on short keys.\n");
}

// --turns=FILE: one process's figures, a line a size: the table's name, the
// size, then one figure a form (nanoseconds per call, or per byte for long
// input); then the cycle time in ns, 0 when unknown.
bool write_turns(const char *path, int blocks, int long_blocks)
{
    FILE *out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(errno));
        return false;
    }
    struct Table {
        const char *name;
        std::vector<std::vector<double>> rows;
        const size_t *sizes;
    } tables[] = {
        {"start0",
         measure_turns([](HashFn fn, size_t n) { return start0_block(fn, Fixed{n}); }, start0_forms,
                       start0_forms_count, std::begin(start0_sizes), std::end(start0_sizes), blocks),
         start0_sizes},
        {"chained",
         measure_turns([](HashFn fn, size_t n) { return chained_block(fn, Fixed{n}); }, forms, forms_count,
                       std::begin(chained_sizes), std::end(chained_sizes), blocks),
         chained_sizes},
        {"mixed0",
         measure_turns([](HashFn fn, size_t most) { return start0_block(fn, Mixed{mixed_lengths.at(most)}); },
                       start0_forms, start0_forms_count, std::begin(mixed_sizes), std::end(mixed_sizes), blocks),
         mixed_sizes},
        {"mixedchained",
         measure_turns([](HashFn fn, size_t most) { return chained_block(fn, Mixed{mixed_lengths.at(most)}); },
                       forms, forms_count, std::begin(mixed_sizes), std::end(mixed_sizes), blocks),
         mixed_sizes},
        {"long",
         measure_turns(long_block, forms, forms_count, std::begin(long_sizes), std::end(long_sizes),
                       long_blocks),
         long_sizes},
    };
    for (const Table &table : tables)
        for (size_t i = 0; i < table.rows.size(); ++i) {
            std::fprintf(out, "%s %zu", table.name, table.sizes[i]);
            for (double v : table.rows[i])
                std::fprintf(out, " %.4f", v);
            std::fprintf(out, "\n");
        }
    std::fprintf(out, "cycle %.5f\n", cycle_time());
    return std::fclose(out) == 0;
}

// "0.93 0.91-0.95": the median of run[num] / run[den] over the processes,
// then its range.
std::string ratio_text(const std::vector<std::vector<double>> &runs, int num, int den)
{
    std::vector<double> r;
    for (const auto &run : runs)
        r.push_back(run[size_t(num)] / run[size_t(den)]);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %.2f-%.2f", median(r), *std::min_element(r.begin(), r.end()),
                  *std::max_element(r.begin(), r.end()));
    return text;
}

using Rows = std::map<size_t, std::vector<std::vector<double>>>;

// One table of the report: for each size, each form's median figure over
// the processes, and a ratio for each form named in ratios, as the median
// and range over the processes: cur_hash's time over the form's, or, with
// speed, the form's time over cur_hash's.
void print_table(const Rows &rows, const Form *fs, int count, const std::vector<int> &ratios, bool speed,
                 int digits, FILE *data, bool mixed = false)
{
    std::printf("%7s |", "bytes");
    for (int f = 0; f < count; ++f)
        std::printf(" %9s", fs[f].name);
    std::printf(" |");
    for (int den : ratios)
        std::printf(" %17s", ((speed ? "x " : "cur_hash/") + std::string(fs[den].name)).c_str());
    std::printf("\n");
    for (const auto &[n, runs] : rows) {
        if (mixed)
            std::printf("%7s |", ("2-" + std::to_string(n)).c_str());
        else
            std::printf("%7zu |", n);
        if (data)
            std::fprintf(data, "%zu", n);
        for (int f = 0; f < count; ++f) {
            std::vector<double> v;
            for (const auto &run : runs)
                v.push_back(run[size_t(f)]);
            std::printf(" %9.*f", digits, median(v));
            if (data)
                std::fprintf(data, " %.4f", median(v));
        }
        std::printf(" |");
        for (int other : ratios)
            std::printf(" %17s", (speed ? ratio_text(runs, other, 0) : ratio_text(runs, 0, other)).c_str());
        std::printf("\n");
        if (data)
            std::fprintf(data, "\n");
    }
}

// --turns_report FILE...: the figures of several --turns processes.
int report_turns(const std::vector<const char *> &paths, int blocks, int long_blocks, const char *data_path)
{
    Rows start0, chain, mixed0, mixed_chain, long_input;
    std::vector<double> cycles;
    std::vector<std::vector<std::pair<size_t, std::vector<double>>>> long_lines(paths.size());
    for (const char *path : paths) {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path);
            return 1;
        }
        // Each file must hold each size of each table once, and one cycle
        // line, so that every figure is the median over all the processes.
        std::set<std::string> wanted = {"cycle"};
        for (size_t n : start0_sizes)
            wanted.insert("start0 " + std::to_string(n));
        for (size_t n : chained_sizes)
            wanted.insert("chained " + std::to_string(n));
        for (size_t n : mixed_sizes) {
            wanted.insert("mixed0 " + std::to_string(n));
            wanted.insert("mixedchained " + std::to_string(n));
        }
        for (size_t n : long_sizes)
            wanted.insert("long " + std::to_string(n));
        std::string line;
        double cycle = -1;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string table;
            size_t n = 0;
            fields >> table;
            if (table != "cycle")
                fields >> n;
            std::vector<double> v;
            for (double x; fields >> x;)
                v.push_back(x);
            std::string key = table == "cycle" ? table : table + " " + std::to_string(n);
            size_t want = table == "cycle"                                 ? 1
                          : table == "start0" || table == "mixed0"         ? start0_forms_count
                                                                          : forms_count;
            if (!fields.eof() || v.size() != want || wanted.erase(key) != 1) {
                std::fprintf(stderr, "%s: not a line of --turns, or one it already had: %s\n", path, line.c_str());
                return 1;
            }
            if (table == "cycle")
                cycle = v[0];
            else if (table == "long")
                long_lines[cycles.size()].emplace_back(n, v);
            else
                (table == "start0" ? start0 : table == "chained" ? chain : table == "mixed0" ? mixed0 : mixed_chain)[n]
                    .push_back(v);
        }
        if (!wanted.empty()) {
            std::fprintf(stderr, "%s lacks the line \"%s ...\"\n", path, wanted.begin()->c_str());
            return 1;
        }
        cycles.push_back(cycle);
    }
    // Long input in cycles a byte when every process knows its cycle time.
    const bool in_cycles = std::all_of(cycles.begin(), cycles.end(), [](double c) { return c > 0; });
    for (size_t p = 0; p < paths.size(); ++p)
        for (auto &[n, v] : long_lines[p]) {
            if (in_cycles)
                for (double &x : v)
                    x /= cycles[p];
            long_input[n].push_back(v);
        }
    FILE *data = data_path ? std::fopen(data_path, "w") : nullptr;
    if (data_path && !data)
        std::fprintf(stderr, "cannot write %s: %s\n", data_path, std::strerror(errno));
    // A line of column names, which the chart takes its forms from, then ns
    // per call, the median over the processes.
    if (data) {
        std::fprintf(data, "bytes");
        for (const Form &form : start0_forms)
            std::fprintf(data, " %s", form.name);
        std::fprintf(data, "\n");
    }
    // The tables from every start compare cur_hash with each other form; those
    // from 0 with pairs, bytewise and the two forms whose short paths suit
    // start 0.
    std::vector<int> others;
    for (int f = 1; f < forms_count; ++f)
        others.push_back(f);
    const std::vector<int> start0_ratios = {form_index("pairs"), form_index("bytewise"), form_index("peer"),
                                            form_index("serial")};
    std::printf("\nThe forms taking turns in %zu processes, each figure the median of its blocks in\n"
                "one process; a figure here is the median over the processes, a ratio the median\n"
                "of the processes' ratios and their range (lowest-highest). The forms:\n",
                paths.size());
    for (const Form &form : start0_forms)
        std::printf("  %-9s %s%s\n", form.name, form.description,
                    form.starts == start0_only ? " (timed from start 0 only)" : "");
    std::printf("\nLong input: %s on fresh random bytes, in %d blocks of 1 MiB a form, each\n"
                "block independent calls of that size from 0 (x: cur_hash's speed over the form's,\n"
                "above 1 is faster%s)\n",
                in_cycles ? "cycles a byte" : "ns a byte", long_blocks,
                in_cycles ? "; the cycle time is each process's fastest chain of adds" : "");
    print_table(long_input, forms, forms_count, others, true, in_cycles ? 2 : 3, nullptr);
    std::printf("\nShort calls from start 0: latency per call in ns, in %d blocks of %zu calls a form\n"
                "(a different name-like key each call, its address waiting on the last result;\n"
                "cur_hash/: its time over the form's, below 1 is faster)\n",
                blocks, block_rounds * key_slots);
    print_table(start0, start0_forms, start0_forms_count, start0_ratios, false, 2, data);
    std::printf("\nChained: latency per call in ns, in the same blocks (each call going on from the\n"
                "last result, mostly from large starts, over random bytes)\n");
    print_table(chain, forms, forms_count, others, false, 2, nullptr);
    std::printf("\nMixed lengths from start 0: latency per call in ns, in the same blocks (each call\n"
                "on a key of the next length of a fixed pseudo-random sequence, of the row's\n"
                "bytes, its address waiting on the last result)\n");
    print_table(mixed0, start0_forms, start0_forms_count, start0_ratios, false, 2, nullptr, true);
    std::printf("\nMixed lengths chained: latency per call in ns, in the same blocks (the same\n"
                "lengths, each call going on from the last result, over random bytes)\n");
    print_table(mixed_chain, forms, forms_count, others, false, 2, nullptr, true);
    if (data)
        std::fclose(data);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    make_inputs();
    if (!forms_agree())
        return 1;

    // Ours rather than Google Benchmark's: --turns=FILE and --turns_report
    // (above), --start0_data=FILE, where the report writes the from-0
    // latency figures, and --raw_output=FILE, where to write Google
    // Benchmark's own report.
    const char *start0_data = nullptr, *raw_output = nullptr, *turns_path = nullptr;
    bool turns_report = false;
    const int blocks = 2001, long_blocks = 41;
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--start0_data=", 14) == 0)
            start0_data = argv[i] + 14;
        else if (std::strncmp(argv[i], "--turns=", 8) == 0)
            turns_path = argv[i] + 8;
        else if (std::strcmp(argv[i], "--turns_report") == 0)
            turns_report = true;
        else if (std::strncmp(argv[i], "--raw_output=", 13) == 0)
            raw_output = argv[i] + 13;
        else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc + 1, argv + i);
        --argc;
    }
    if (turns_report)
        return report_turns(std::vector<const char *>(argv + 1, argv + argc), blocks, long_blocks, start0_data);
    if (turns_path)
        return write_turns(turns_path, blocks, long_blocks) ? 0 : 1;

    auto settle = [](benchmark::internal::Benchmark *b) {
        b->MinTime(0.1)->Repetitions(repetitions)->DisplayAggregatesOnly(true);
    };
    // Size-major, so the forms of one case run next to each other in
    // time, with the clock measured between the sizes.
    for (size_t n : sizes) {
#ifdef ADD_CHAIN
        settle(benchmark::RegisterBenchmark(("add_chain/" + std::to_string(n)).c_str(), add_chain));
#endif
        for (int f = 0; f < forms_count; ++f) {
            const Form &form = forms[f];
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
    return 0;
}
