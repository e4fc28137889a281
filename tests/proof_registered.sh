#!/usr/bin/env bash
# The proof must stay in the suite: the project configured afresh with this
# build's compilers, and with no build type (the default) and with None (the
# Debian package's), registers proof.library and proof.archive. A change of
# the default, or of the condition that registers them, that drops the proof
# fails here instead of shrinking the suite.
#   proof_registered.sh SOURCE_DIR C-COMPILER C++-COMPILER
set -u
[ $# = 3 ] || { echo "usage: $0 SOURCE_DIR C-COMPILER C++-COMPILER" >&2; exit 2; }
source_dir=$1 cc=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
# The builder's flags are this build's, not the fresh one's.
unset CFLAGS CXXFLAGS LDFLAGS CPPFLAGS
failed=0
for type in default None; do
    args=()
    [ $type = default ] || args=(-DCMAKE_BUILD_TYPE=$type)
    dir=$work/$type
    if ! cmake -S "$source_dir" -B "$dir" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
            "${args[@]}" >"$work/$type.log" 2>&1; then
        echo "FAIL $type: cannot configure:"; cat "$work/$type.log"
        failed=$((failed + 1))
        continue
    fi
    tests=$(cd "$dir" && ctest -N)
    for name in proof.library proof.archive; do
        if grep -qE "Test +#[0-9]+: $name\$" <<<"$tests"; then
            echo "registered with the build type $type: $name"
        else
            echo "FAIL $type: $name is not registered"
            failed=$((failed + 1))
        fi
    done
done
[ $failed = 0 ]
