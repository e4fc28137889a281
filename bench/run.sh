#!/usr/bin/env bash
# Builds the host benchmark, runs it (extra arguments go to Google
# Benchmark), draws its from-0 latency table as bench/start0_latency.png,
# then counts with callgrind the instructions each form of the loop spends
# per byte of 1 MiB.
set -eu
cd "$(dirname "$0")/.."
dir=build/bench
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCUR_HASH_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target hash_bench hash_callgrind >/dev/null
"$dir/bench/hash_bench" --start0_data="$dir/start0_latency.dat" "$@"

echo
# The chart is optional: without gnuplot the figures above still stand.
(. scripts/needs.sh && install_missing "gnuplot-nox command -v gnuplot") || true
if ! command -v gnuplot >/dev/null; then
    echo "gnuplot is not installed: no chart"
elif [ -s "$dir/start0_latency.dat" ]; then
    gnuplot -e "data='$dir/start0_latency.dat'; out='bench/start0_latency.png'" bench/start0_latency.gp
    echo "Chart of the from-0 latency table: bench/start0_latency.png"
fi

echo
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: no instruction counts"
    exit 0
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$dir/bench/hash_callgrind" >/dev/null 2>&1
echo "Instructions per byte on 1 MiB of random bytes (callgrind):"
callgrind_annotate --threshold=100 "$out" 2>/dev/null |
    awk '/(__hash_more|hash_more_literal|hash_more_loader|hash_more_peer|hash_more_serial)/ {
        gsub(",", "", $1); name = $0; sub(/.*:/, "", name); sub(/ .*/, "", name); sub(/\(.*/, "", name)
        printf "  %-18s %6.3f\n", name, $1 / 1048576 }'
