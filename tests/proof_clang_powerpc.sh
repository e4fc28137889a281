#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The module as this build's clang compiles it for 32-bit PowerPC, the real
# target, with the build's optimisation and the module's own flags (not the
# builder's, which are for the host): scripts/prove.sh must prove it. Skipped
# where clang cannot link for that target (no PowerPC binutils).
#   proof_clang_powerpc.sh SOURCE_DIR CLANG++ "FLAGS"
set -u
[ $# = 3 ] || { echo "usage: $0 SOURCE_DIR CLANG++ FLAGS" >&2; exit 2; }
source_dir=$1 cxx=$2
read -r -a flags <<<"$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
lib=$work/libcur_hash.so
if ! "$cxx" --target=powerpc-linux-gnu "${flags[@]}" -I"$source_dir/lib" -shared -nostdlib \
        -Wl,-z,noexecstack -o "$lib" "$source_dir/lib/cur_hash.cpp" 2>"$work/cc.log"; then
    if grep -qiE 'linker|powerpc-linux-gnu-(ld|as)' "$work/cc.log"; then
        echo "skipped: $cxx cannot link for powerpc-linux-gnu:"; cat "$work/cc.log"
        exit 77
    fi
    echo "FAIL: $cxx does not compile the module for powerpc-linux-gnu:"; cat "$work/cc.log"
    exit 1
fi
header=$(LC_ALL=C readelf -h "$lib")
grep -qE 'Class: +ELF32' <<<"$header" && grep -qE 'Machine: +PowerPC$' <<<"$header" ||
    { echo "FAIL: $cxx --target=powerpc-linux-gnu made no 32-bit PowerPC library:"; echo "$header"; exit 1; }
out=$(bash "$source_dir/scripts/prove.sh" "$lib" 2>&1)
status=$?
if [ $status = 0 ]; then
    echo "clang for powerpc ($("$cxx" --version | head -n 1)): $(grep -E '^ *proved:' <<<"$out" | sed 's/^ *//')"
else
    echo "FAIL: the module as clang builds it for powerpc is not proved (exit $status):"; echo "$out"
    exit 1
fi
