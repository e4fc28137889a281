#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library links, and a C caller linked with it runs, whatever
# instrumentation the user or a parent adds to the flags: each flag set below
# builds the library afresh and prints what it links against and exports. The
# plain build needs no library and exports __hash_more alone, and a module
# that calls something does not link.
# Usage: link_flags.sh SOURCE_DIR CC CXX READELF TOOLCHAIN_FILE [EMULATOR...]
set -u
source_dir=$1 cc=$2 cxx=$3 readelf=$4 toolchain=$5
shift 5
emulator=("$@")
. "$(dirname "$0")/check.sh"

flag_sets=(
    ""
    -fstack-protector-all
    --coverage
    -fprofile-generate
    -fsanitize=address,undefined
    -fsanitize=undefined
    -pg
    -finstrument-functions
    -flto
)

# build TREE DIR FLAGS: configures and builds the libraries alone.
build() {
    local args=(-DCUR_HASH_BUILD_TESTS=OFF -DCUR_HASH_BUILD_TOOL=OFF -DCUR_HASH_BUILD_BENCH=OFF
                -DCUR_HASH_BUILD_FUZZ=OFF -DCUR_HASH_INSTALL=OFF -DCMAKE_BUILD_TYPE=Release
                "-DCMAKE_C_FLAGS=$3" "-DCMAKE_CXX_FLAGS=$3")
    if [ -n "$toolchain" ]; then
        args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    else
        args+=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
    fi
    cmake -S "$1" -B "$2" "${args[@]}" >"$2.log" 2>&1 && cmake --build "$2" >>"$2.log" 2>&1
}

# words: standard input's lines joined by spaces, or "none".
words() { paste -sd' ' | sed 's/^$/none/'; }

echo 'int main(void) { return 0; }' >"$work/probe.c"
# GCC 16 for i386 calls mcount through the PLT in a -pg library after the
# prologue has overwritten ebx, the GOT pointer, and the library crashes its
# caller: a compiler fault, so -pg is not supported there.
macros=$("$cc" -dM -E - </dev/null 2>/dev/null)
gcc16_i386=
if grep -q '^#define __i386__ ' <<<"$macros" && ! grep -q '^#define __clang__ ' <<<"$macros" &&
    [ "$(sed -n 's/^#define __GNUC__ //p' <<<"$macros")" -ge 16 ] 2>/dev/null; then
    gcc16_i386=yes
fi
printf '%-30s | %-5s | %-40s | %-12s | %s\n' flags link NEEDED exports caller
for flags in "${flag_sets[@]}"; do
    name=${flags:-plain}
    dir=$work/build-$(tr -c 'a-z0-9\n' _ <<<"$name")
    read -ra flag_words <<<"$flags"
    if [ "$flags" = -pg ] && [ -n "$gcc16_i386" ]; then
        printf '%-30s | %s\n' "$name" "not supported: GCC 16 for i386 calls mcount with the GOT pointer overwritten"
        continue
    fi
    # Some toolchains cannot link any program with some flags (Debian's
    # 32-bit PowerPC cross compiler has no usable AddressSanitizer runtime).
    # Compilers write coverage notes beside the output or in the current
    # directory: both are scratch directories here.
    if ! (cd "$work" && "$cc" "${flag_words[@]}" probe.c -o probe) >"$work/probe.log" 2>&1; then
        printf '%-30s | %s\n' "$name" "not applicable: this compiler links no program with these flags"
        continue
    fi
    if ! build "$source_dir" "$dir" "$flags"; then
        tail -n 30 "$dir.log"
        fail "$name: the library did not build"
        continue
    fi
    library=$dir/lib/libcur_hash.so
    needed=$("$readelf" -d -W "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | words)
    exports=$("$readelf" --dyn-syms -W "$library" |
        awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $8 != "" { print $8 }' | words)
    [ "$exports" = __hash_more ] || fail "$name: the library exports $exports"
    if [ -z "$flags" ]; then
        # That it refers to nothing is checked before the link, by
        # cmake/check_references.cmake, which the last rows below reach.
        [ "$needed" = none ] || fail "the plain build needs $needed"
    fi
    # Some flags' runtimes cannot run under an emulator at all (qemu-user
    # gives AddressSanitizer no room for its shadow memory on s390x): the
    # caller is then linked but not run.
    runs=1
    if [ ${#emulator[@]} -gt 0 ] && ! (cd "$work" && "${emulator[@]}" ./probe) >"$work/probe.log" 2>&1; then
        runs=0
    fi
    caller=failed
    if (cd "$dir" && "$cc" "${flag_words[@]}" -std=c99 -I"$source_dir/lib" "$source_dir/tests/consumer/consumer.c" \
        "$library" -Wl,-rpath,"$dir/lib" -o caller) >"$dir/caller.log" 2>&1; then
        if [ "$runs" = 0 ]; then
            caller="links (no program with these flags runs under ${emulator[0]})"
        elif (cd "$dir" && "${emulator[@]}" ./caller) >"$dir/run.log" 2>&1; then
            caller=runs
        else
            cat "$dir/run.log"
            fail "$name: the C caller fails"
        fi
    else
        cat "$dir/caller.log"
        fail "$name: the C caller does not link with the library"
    fi
    printf '%-30s | %-5s | %-40s | %-12s | %s\n' "$name" ok "$needed" "$exports" "$caller"
done

# A module that calls something, or refers to it weakly: the libraries are
# not linked. Each row: a name, the symbol, and the code added to the module.
while IFS='|' read -r what symbol code; do
    tree=$work/calls-$symbol
    mkdir "$tree"
    tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - CMakeLists.txt cmake lib | tar -C "$tree" -xf -
    printf '%s\n' "$code" >>"$tree/lib/cur_hash.cpp"
    # The tree has no tools, tests or benchmarks.
    if build "$tree" "$tree/build" ""; then
        fail "a module that $what linked"
    elif grep -q "The module refers to $symbol" "$tree/build.log"; then
        echo "a module that $what: not linked ($(grep -o 'The module refers to [^,]*' "$tree/build.log"))"
    else
        tail -n 30 "$tree/build.log"
        fail "a module that $what failed to build for another reason"
    fi
done <<'END'
calls puts|puts|extern "C" int puts(const char *); extern "C" void cur_hash_says() { puts("hello"); }
refers weakly to a function|cur_hash_maybe|extern "C" void cur_hash_maybe() __attribute__((weak)); extern "C" void cur_hash_may() { if (cur_hash_maybe) cur_hash_maybe(); }
END

[ "$failures" = 0 ]
