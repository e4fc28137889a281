#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The module as the build types that no leg builds compile it, each proved
# (exit 0): given as "NAME=FLAGS" pairs, such as MinSizeRel's -Os, compiled
# with the module's own flags as the fault rows are.
#   proof_build_types.sh SOURCE_DIR CXX "MODULE-FLAGS" NAME=FLAGS...
set -u
[ $# -ge 4 ] || { echo "usage: $0 SOURCE_DIR CXX MODULE-FLAGS NAME=FLAGS..." >&2; exit 2; }
source_dir=$1 cxx=$2
read -r -a flags <<<"$3"
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
failed=0 n=0
for type in "$@"; do
    name=${type%%=*}
    read -r -a extra <<<"${type#*=}"
    lib=$work/lib$((++n)).so
    if ! "$cxx" "${flags[@]}" "${extra[@]}" -I"$source_dir/lib" -shared -nostdlib -o "$lib" \
            "$source_dir/lib/cur_hash.cpp" 2>"$work/cc.log"; then
        echo "FAIL $name: does not compile"; cat "$work/cc.log"
        failed=$((failed + 1))
        continue
    fi
    began=$SECONDS
    out=$(bash "$source_dir/scripts/prove.sh" "$lib" 2>&1)
    status=$?
    if [ $status = 0 ] && grep -q '^  proved:' <<<"$out"; then
        echo "proved $name (${type#*=}) in $((SECONDS - began)) s: $(grep '^  proved:' <<<"$out" | sed 's/^ *//')"
    else
        echo "FAIL $name (${type#*=}): prove.sh exits $status:"; echo "$out"
        failed=$((failed + 1))
    fi
done
[ $failed = 0 ]
