#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the host benchmark and runs it: hash_bench's tables (throughput in
# one process, then long input, the latency of short keys from start 0 and
# of chained calls, and of keys of mixed lengths, as the median and range
# over several processes), the instructions each form of the loop spends
# per byte of 1 MiB as callgrind counts them, and a chart of the from-0
# table.
# Usage: bench/run.sh [--update-chart] [--raw] [Google Benchmark's options]
#   --update-chart  draw the chart over bench/start0_latency.png, the one the
#                   documents show, instead of build/bench/start0_latency.png
#   --raw           print Google Benchmark's own report at the end; it is
#                   always kept in build/bench/raw_output.txt
set -eu
cd "$(dirname "$0")/.."
dir=build/bench
chart=$dir/start0_latency.png
raw=no
args=()
for arg in "$@"; do
    case $arg in
    --update-chart) chart=bench/start0_latency.png ;;
    --raw) raw=yes ;;
    *) args+=("$arg") ;;
    esac
done
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCUR_HASH_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target hash_bench hash_callgrind >/dev/null
rm -f "$dir/start0_latency.dat" "$dir/raw_output.txt" "$dir"/turns.*
if ! "$dir/bench/hash_bench" --raw_output="$dir/raw_output.txt" ${args[@]+"${args[@]}"}; then
    [ -s "$dir/raw_output.txt" ] && cat "$dir/raw_output.txt" >&2
    exit 1
fi

# The figures vary from one process to the next more than within one (code
# placement, and what shares the processor's core), so the forms are also
# timed taking turns in several processes, and the report gives the median
# and the range over them.
processes=9
for i in $(seq "$processes"); do
    "$dir/bench/hash_bench" --turns="$dir/turns.$i"
done
"$dir/bench/hash_bench" --turns_report --start0_data="$dir/start0_latency.dat" "$dir"/turns.*

echo
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: no instruction counts"
else
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    valgrind --tool=callgrind --callgrind-out-file="$out" "$dir/bench/hash_callgrind" >/dev/null 2>&1
    echo "Instructions per byte on 1 MiB of random bytes (callgrind):"
    # The forms' functions, and the loops that __hash_more and the pairs
    # form jump to, which callgrind counts under their own names: hash_six,
    # the library's rounds of six, and hash_pairs, the pairs form's loop
    # (the library's pair loop takes only the last few bytes).
    symbols=$(awk -f bench/forms.awk bench/forms.h | awk '{ printf "%s|", $2 } END { print "hash_six|hash_pairs" }')
    callgrind_annotate --threshold=100 "$out" 2>/dev/null |
        awk -v symbols="^($symbols)\$" '{
            name = $0; sub(/.*:/, "", name); sub(/ .*/, "", name); sub(/\(.*/, "", name)
            if (name ~ symbols) { gsub(",", "", $1); printf "  %-18s %6.3f\n", name, $1 / 1048576 } }'
fi

echo
# The chart is optional: without gnuplot the figures above still stand.
(. scripts/needs.sh && install_missing "gnuplot-nox command -v gnuplot") || true
if ! command -v gnuplot >/dev/null; then
    echo "gnuplot is not installed: no chart"
elif [ -s "$dir/start0_latency.dat" ]; then
    gnuplot -e "data='$dir/start0_latency.dat'; out='$chart'" bench/start0_latency.gp
    echo "Chart of the from-0 latency table: $chart"
fi

if [ "$raw" = yes ]; then
    echo
    echo "Google Benchmark's own report:"
    cat "$dir/raw_output.txt"
else
    echo "Google Benchmark's own report: $dir/raw_output.txt (--raw prints it here)"
fi
