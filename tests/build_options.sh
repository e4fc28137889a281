#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How configuring takes the conventions of distributions and SDKs:
# BUILD_TESTING=OFF leaves the tests out; a cross build that did not ask for
# the tests leaves them out, with a warning, where there is no GoogleTest for
# the target, and one that asked stops; and C and C++ compilers for two
# machines stop with a message that names both.
# Usage: build_options.sh SOURCE_DIR CC CXX TOOLCHAIN_FILE
set -u
source_dir=$1 cc=$2 cxx=$3 toolchain=$4
. "$(dirname "$0")/check.sh"
skipped=0

# configure NAME ARGS...: configures the source tree in $work/NAME, without
# the tool, the benchmarks and the fuzzer; the log is $work/NAME.log.
configure() {
    local name=$1
    shift
    cmake -S "$source_dir" -B "$work/$name" -DCUR_HASH_BUILD_TOOL=OFF -DCUR_HASH_BUILD_BENCH=OFF \
        -DCUR_HASH_BUILD_FUZZ=OFF "$@" >"$work/$name.log" 2>&1
}
native=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
[ -z "$toolchain" ] || native=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")

if configure no-testing "${native[@]}" -DBUILD_TESTING=OFF; then
    if [ -e "$work/no-testing/tests" ]; then
        fail "BUILD_TESTING=OFF: the tests were configured"
    else
        echo "BUILD_TESTING=OFF: no tests"
    fi
else
    cat "$work/no-testing.log"
    fail "BUILD_TESTING=OFF: configuring failed"
fi
# Configured again without naming it, the build keeps the choice in its cache.
if cmake -S "$source_dir" -B "$work/no-testing" >>"$work/no-testing.log" 2>&1; then
    if [ -e "$work/no-testing/tests" ]; then
        fail "BUILD_TESTING=OFF, configured again without it: the tests were configured"
    else
        echo "BUILD_TESTING=OFF, configured again without it: no tests"
    fi
else
    cat "$work/no-testing.log"
    fail "BUILD_TESTING=OFF, configured again without it: configuring failed"
fi

# A parent that builds its own tests (CTest's BUILD_TESTING=ON) does not
# build cur_hash's: they are for cur_hash's own developers.
mkdir "$work/parent-src"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(parent C CXX)' 'include(CTest)' \
    "add_subdirectory(\"$source_dir\" cur_hash)" >"$work/parent-src/CMakeLists.txt"
if cmake -S "$work/parent-src" -B "$work/parent" "${native[@]}" -DBUILD_TESTING=ON \
    -DCUR_HASH_BUILD_BENCH=OFF -DCUR_HASH_BUILD_FUZZ=OFF >"$work/parent.log" 2>&1; then
    if [ -e "$work/parent/cur_hash/tests" ]; then
        fail "a parent with BUILD_TESTING=ON: cur_hash's tests were configured"
    else
        echo "a parent with BUILD_TESTING=ON: none of cur_hash's tests"
    fi
else
    cat "$work/parent.log"
    fail "a parent with BUILD_TESTING=ON did not configure"
fi

# A cross build: this one's toolchain file, or on the host PowerPC's.
cross=$toolchain
if [ -z "$cross" ]; then
    cross=$source_dir/cmake/toolchains/powerpc-linux-gnu.cmake
    command -v powerpc-linux-gnu-g++ >/dev/null || cross=
fi
if [ -n "$cross" ]; then
    # No GoogleTest for the target: the target's root has none installed,
    # and the build machine's sources are not taken.
    none=(-DCMAKE_TOOLCHAIN_FILE="$cross")
    if configure cross-default "${none[@]}"; then
        if grep -q 'no GoogleTest for the target, so the tests are not built' "$work/cross-default.log" &&
            [ ! -e "$work/cross-default/googletest" ] &&
            (cd "$work/cross-default" && ctest -N) | grep -qx 'Total Tests: 0'; then
            echo "a cross build without GoogleTest for the target: no tests, with a warning"
        else
            cat "$work/cross-default.log"
            fail "a cross build without GoogleTest for the target: tests configured, or no warning"
        fi
    else
        cat "$work/cross-default.log"
        fail "a cross build without GoogleTest for the target did not configure"
    fi
    if configure cross-asked "${none[@]}" -DCUR_HASH_BUILD_TESTS=ON -DGOOGLETEST_SOURCE_DIR="$work/none"; then
        fail "a cross build that asks for the tests configured without GoogleTest"
    elif grep -q 'The tests need GoogleTest' "$work/cross-asked.log"; then
        echo "a cross build that asks for the tests without GoogleTest: stops"
    else
        cat "$work/cross-asked.log"
        fail "a cross build that asks for the tests failed for another reason"
    fi
else
    echo "no cross compiler: the cross builds are not tried"
    skipped=1
fi

# C for one machine, C++ for another: the target's C compiler with the
# build machine's C++ compiler, or the other way round.
if [ -n "$toolchain" ]; then
    other_c=$cc other_cxx=$(command -v c++)
else
    other_c=$cc other_cxx=$(command -v powerpc-linux-gnu-g++)
fi
if [ -n "$other_cxx" ]; then
    if configure mixed -DCMAKE_C_COMPILER="$other_c" -DCMAKE_CXX_COMPILER="$other_cxx" -DCUR_HASH_BUILD_TESTS=OFF; then
        fail "a C compiler and a C++ compiler for two machines configured"
    elif tr '\n' ' ' <"$work/mixed.log" | tr -s ' ' | grep -qF "The C compiler $other_c builds for"; then
        tr '\n' ' ' <"$work/mixed.log" | tr -s ' ' | grep -oE 'The C compiler /[^ ]+ builds for .* CMAKE_C_COMPILER\)\.'
        tr '\n' ' ' <"$work/mixed.log" | tr -s ' ' | grep -qF "C++ compiler $other_cxx for" ||
            fail "the message does not name the C++ compiler"
    else
        cat "$work/mixed.log"
        fail "compilers for two machines failed for another reason"
    fi
else
    echo "no second C++ compiler: the mismatch is not tried"
    skipped=1
fi

[ "$failures" = 0 ] || exit 1
[ "$skipped" = 0 ] || exit 77
