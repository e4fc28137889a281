#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two files of the module copied into another build: built into a shared
# library with -fvisibility=hidden, which still exports __hash_more; and
# compiled as by a compiler without GNU extensions (no __GNUC__, and
# __asm__, __attribute__ and __builtin_expect unusable, with plain headers
# of its own), which still gives the routine. A C caller checks both.
# Usage: module_copy.sh SOURCE_DIR CC CXX READELF [EMULATOR...]
set -u
source_dir=$1 cc=$2 cxx=$3 readelf=$4
shift 4
emulator=("$@")
. "$(dirname "$0")/check.sh"

copy=$work/copy
mkdir "$copy"
cp "$source_dir/lib/cur_hash.cpp" "$source_dir/lib/cur_hash.h" "$copy/"

# run WHAT PROGRAM: the C caller exits 0 when every value is right.
run() {
    if "${emulator[@]}" "$2" >"$work/run.log" 2>&1; then
        echo "$1: the C caller's values are right"
    else
        cat "$work/run.log"
        fail "$1: the C caller fails"
    fi
}

if "$cxx" -std=c++11 -O2 -fPIC -fvisibility=hidden -shared "$copy/cur_hash.cpp" -o "$copy/libcopy.so" \
    2>"$work/cc.log"; then
    exported=$("$readelf" --dyn-syms -W "$copy/libcopy.so" |
        awk '$8 == "__hash_more" && $7 != "UND" { print $5, $6 }')
    echo "-fvisibility=hidden: __hash_more is $exported"
    [ "$exported" = "GLOBAL DEFAULT" ] || fail "-fvisibility=hidden: __hash_more is not exported"
    if "$cc" -I"$copy" "$source_dir/tests/c_caller.c" "$copy/libcopy.so" -Wl,-rpath,"$copy" \
        -o "$copy/caller_hidden" 2>"$work/cc.log"; then
        run "-fvisibility=hidden" "$copy/caller_hidden"
    else
        cat "$work/cc.log"
        fail "-fvisibility=hidden: the C caller does not link"
    fi
else
    cat "$work/cc.log"
    fail "the module does not build with -fvisibility=hidden"
fi

mkdir "$work/plain-include"
echo 'typedef __SIZE_TYPE__ size_t;' >"$work/plain-include/stddef.h"
echo 'typedef __UINT32_TYPE__ uint32_t;' >"$work/plain-include/stdint.h"
plain=(-std=c++11 -pedantic-errors -Wall -Wextra -Werror -nostdinc -isystem "$work/plain-include"
       -U__GNUC__ -U__GNUC_MINOR__ -U__GNUC_PATCHLEVEL__ -U__clang__ -D__asm__=no_asm_here
       "-D__attribute__(x)=no_attribute_here" "-D__builtin_expect(c,v)=no_builtin_expect_here")
if "$cxx" "${plain[@]}" -O2 -c "$copy/cur_hash.cpp" -o "$copy/plain.o" 2>"$work/cc.log"; then
    echo "without GNU extensions: the module compiles"
    if "$cc" -I"$copy" "$source_dir/tests/c_caller.c" "$copy/plain.o" -o "$copy/caller_plain" 2>"$work/cc.log"; then
        run "without GNU extensions" "$copy/caller_plain"
    else
        cat "$work/cc.log"
        fail "without GNU extensions: the C caller does not link"
    fi
else
    cat "$work/cc.log"
    fail "the module does not compile without GNU extensions"
fi

[ "$failures" = 0 ]
