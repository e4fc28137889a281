#!/usr/bin/env bash
# The proof must stay in the suite: the project configured afresh with this
# build's compilers, and with no build type (the default) and with None (the
# Debian package's), registers proof.library and proof.archive; configured
# for several configurations (with Ninja, where it is installed), it
# registers them for each of Debug, Release, RelWithDebInfo and MinSizeRel.
# A change of the default, or of the condition that registers them, that
# drops the proof fails here instead of shrinking the suite.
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

# registered_in CONFIG NAME...: ctest -C CONFIG lists exactly those of the
# library's proof tests.
registered_in() {
    local config=$1 got want
    shift
    got=$(cd "$work/multi" && ctest -C "$config" -N | grep -oE 'proof\.(library|archive|refused\.library)$' | sort | paste -sd' ')
    want=$(printf '%s\n' "$@" | sort | paste -sd' ')
    if [ "$got" = "$want" ]; then
        echo "registered for the configuration $config: $want"
    else
        echo "FAIL $config: registered ${got:-nothing}, expected $want"
        failed=$((failed + 1))
    fi
}
if ! command -v ninja >/dev/null; then
    echo "ninja is not installed: the multi-config rows are not run"
elif ! cmake -S "$source_dir" -B "$work/multi" -G "Ninja Multi-Config" -DCMAKE_C_COMPILER="$cc" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CONFIGURATION_TYPES="Debug;Release;RelWithDebInfo;MinSizeRel" \
        >"$work/multi.log" 2>&1; then
    echo "FAIL multi-config: cannot configure:"; cat "$work/multi.log"
    failed=$((failed + 1))
else
    registered_in Release proof.library proof.archive
    registered_in RelWithDebInfo proof.library proof.archive
    registered_in MinSizeRel proof.library proof.archive
    registered_in Debug proof.library proof.archive
fi
[ $failed = 0 ]
