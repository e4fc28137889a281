#!/usr/bin/env bash
# Builds that the checker cannot prove must be refused (exit 2, saying it
# cannot prove), never failed with a counterexample nor proved: instrumented
# code, which reads the thread's canary, calls a profiler or counts its
# branches in memory of its own, and code that calls a function of its own.
# Each build is the module compiled as given, like the fault rows, or a
# library named with --library.
#   proof_refused.sh SOURCE_DIR CXX "FLAGS"   (the module instrumented)
#   proof_refused.sh SOURCE_DIR --library LIBRARY
set -u
[ $# -ge 3 ] || { echo "usage: $0 SOURCE_DIR CXX FLAGS | SOURCE_DIR --library LIBRARY" >&2; exit 2; }
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failed=0 n=0

# refused WHAT LIBRARY: prove.sh must exit 2 with its reason.
refused() {
    local out status
    out=$(timeout --foreground 900 bash "$source_dir/scripts/prove.sh" "$2" 2>&1)
    status=$?
    if [ $status = 2 ] && grep -q 'cannot prove' <<<"$out" && ! grep -q '  proved:' <<<"$out"; then
        echo "refused $1: $(tail -n 1 <<<"$out")"
    else
        echo "FAIL $1: prove.sh exits $status:"
        echo "$out"
        failed=$((failed + 1))
    fi
}

if [ "$2" = --library ]; then
    refused "the library built here" "$3"
else
    cxx=$2
    read -r -a flags <<<"$3"
    target=$("$cxx" -dumpmachine) || { echo "cannot ask $cxx for its target"; exit 1; }
    variants=('-O2 -fstack-protector-all' '-O2 -pg' '-O2 --coverage')
    # Without sibling calls, x86-64 enters its loops by a call, not a jump.
    # Without PIC, 32-bit PowerPC code names its counters by their
    # addresses, which the loader writes into the code.
    case $target in
    x86_64-*) variants+=('-O2 -fno-optimize-sibling-calls') ;;
    powerpc-*) variants+=('-O2 --coverage -fno-PIC') ;;
    esac
    for variant in "${variants[@]}"; do
        read -r -a extra <<<"$variant"
        lib=$work/lib$((++n)).so
        # Where the variant needs a run-time library that a module linked
        # without one lacks, it is not a build the project can make.
        if ! "$cxx" "${flags[@]}" "${extra[@]}" -I"$source_dir/lib" -shared -nostdlib -o "$lib" \
                "$source_dir/lib/cur_hash.cpp" 2>"$work/cc.log"; then
            if grep -q 'undefined reference' "$work/cc.log"; then
                echo "not built with $variant: it needs a run-time library"
                continue
            fi
            echo "FAIL $variant: does not compile"; cat "$work/cc.log"
            failed=$((failed + 1))
            continue
        fi
        refused "the module built with $variant" "$lib"
    done
fi
[ $failed = 0 ]
