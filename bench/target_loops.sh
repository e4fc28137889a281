#!/usr/bin/env bash
# Cross-builds for 32-bit PowerPC and prints each form's code as the cross
# compiler emits it: __hash_more from libcur_hash.so, the others from the
# objects the benchmark uses.
set -eu
cd "$(dirname "$0")/.."
dir=build/bench-powerpc
cmake -S . -B "$dir" -DCUR_HASH_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/powerpc-linux-gnu.cmake" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target cur_hash cur_hash_forms >/dev/null
disassemble() { powerpc-linux-gnu-objdump -d --no-show-raw-insn "$1" | sed -n "/<$2>:/,/^\$/p"; }
disassemble "$dir/lib/libcur_hash.so" __hash_more
for object in "$dir"/bench/CMakeFiles/cur_hash_forms.dir/*.o; do
    for name in _Z17hash_more_literalPKvjj _Z16hash_more_loaderPKvjj _Z14hash_more_peerPKvjj; do
        disassemble "$object" "$name" | powerpc-linux-gnu-c++filt
    done
done
