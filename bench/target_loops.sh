#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds for 32-bit PowerPC and prints each form's code as the cross
# compiler emits it: __hash_more from libcur_hash.so, the others from the
# objects the benchmark uses. Then, under qemu-ppc one instruction at a
# time, one call from start 0 on a name-like key of each length, by
# __hash_more and by the serial start: the instructions it executed and the
# longest chain of dependent operations from a byte load to the result.
set -eu
cd "$(dirname "$0")/.."
dir=build/bench-powerpc
sysroot=/usr/powerpc-linux-gnu
cmake -S . -B "$dir" -DCUR_HASH_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/powerpc-linux-gnu.cmake" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target cur_hash cur_hash_forms short_call >/dev/null
disassemble() { powerpc-linux-gnu-objdump -d --no-show-raw-insn "$1" | sed -n "/<$2>:/,/^\$/p"; }
# The forms' symbols, __hash_more first, from the one list of them.
forms=$(awk -f bench/forms.awk bench/forms.h)
symbol() { awk -v form="$1" '$1 == form { print $2 }' <<<"$forms"; }
disassemble "$dir/lib/libcur_hash.so" "$(symbol cur_hash)"
for object in "$dir"/bench/CMakeFiles/cur_hash_forms.dir/*.o; do
    while read -r _ name; do
        disassemble "$object" "$name"
    done < <(tail -n +2 <<<"$forms")
done

if ! command -v qemu-ppc >/dev/null; then
    echo "qemu-ppc is not installed (Debian's qemu-user): no figures per call"
    exit 0
fi
program=$dir/bench/short_call
trace=$(mktemp)
listing=$(mktemp)
trap 'rm -f "$trace" "$listing"' EXIT
# per_call FORM SYMBOL COUNT prints the instructions and the chain of one call.
per_call() {
    local address
    address=$(qemu-ppc -L "$sysroot" -singlestep -d exec,nochain -D "$trace" "$program" "$1" "$3" | cut -d' ' -f1)
    disassemble "$program" "$2" >"$listing"
    awk -v run="$address" -v link="$(powerpc-linux-gnu-nm "$program" | awk -v s="$2" '$3 == s { print $1 }')" \
        -f bench/call_trace.awk "$listing" "$trace"
}
echo
echo "One call from start 0 on a name-like key, traced under qemu-ppc: the"
echo "instructions it executed, and the longest chain of dependent operations"
echo "from a byte load to the result (the load not counted; compares and"
echo "branches are off it). 'serial' is the same loop after the serial start."
printf '%5s | %21s | %21s\n' "" "instructions" "chain from a load"
printf '%5s | %10s %10s | %10s %10s\n' bytes cur_hash serial cur_hash serial
declare -A figures
for count in 1 2 3 4 5 6 7 8 16 24; do
    read -r tree_instructions tree_chain < <(per_call cur_hash "$(symbol cur_hash)" "$count")
    read -r serial_instructions serial_chain < <(per_call serial "$(symbol serial)" "$count")
    figures[$count]="$tree_instructions $tree_chain $serial_instructions $serial_chain"
    printf '%5s | %10s %10s | %10s %10s\n' "$count" "$tree_instructions" "$serial_instructions" \
        "$tree_chain" "$serial_chain"
done
# Both take the loop's whole way in at 16 bytes and at 24, so the difference
# is the loop's own cost of 8 bytes.
read -r a b c d <<<"${figures[16]}"
read -r e f g h <<<"${figures[24]}"
awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v e="$e" -v f="$f" -v g="$g" -v h="$h" 'BEGIN {
    printf "A byte more in the loop, from 16 bytes to 24: cur_hash %.2f instructions, chain %.2f;\n",
        (e - a) / 8, (f - b) / 8
    printf "serial %.2f instructions, chain %.2f.\n", (g - c) / 8, (h - d) / 8 }'
