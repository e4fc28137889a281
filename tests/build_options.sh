#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How configuring takes the conventions of distributions and SDKs:
# BUILD_TESTING=OFF leaves the tests out; CMAKE_POSITION_INDEPENDENT_CODE=OFF
# builds, with a position-independent shared library and a static one that
# follows the setting; a clang build makes the fuzzer only when asked to; a cross build that did not ask for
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

# compiled_with_pic DIR TARGET: whether DIR's compile command for the
# module's object in TARGET has the compiler's PIC option.
compiled_with_pic() {
    grep -F '"command":' "$1/compile_commands.json" | grep -F "CMakeFiles/$2.dir/cur_hash.cpp.o" |
        grep -qE -- ' -fPIC( |")'
}
# Position-independent code off, as package managers ask for static
# libraries without it; the benchmarks' objects are configured too.
if configure pic-off "${native[@]}" -DCUR_HASH_BUILD_TESTS=OFF -DCUR_HASH_BUILD_BENCH=ON \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
    cmake --build "$work/pic-off" --target cur_hash cur_hash_static >>"$work/pic-off.log" 2>&1; then
    compiled_with_pic "$work/pic-off" cur_hash_object || fail "PIC off: the shared library's object is not PIC"
    ! compiled_with_pic "$work/pic-off" cur_hash_static_object || fail "PIC off: the static library's object is PIC"
    [ -f "$work/pic-off/lib/libcur_hash.so" ] && [ -f "$work/pic-off/lib/libcur_hash.a" ] ||
        fail "PIC off: the libraries were not built"
    echo "CMAKE_POSITION_INDEPENDENT_CODE=OFF: builds; the shared library's object is PIC, the static one's not"
else
    cat "$work/pic-off.log"
    fail "CMAKE_POSITION_INDEPENDENT_CODE=OFF: configuring or building failed"
fi

# A top-level clang build: the fuzzer only with CUR_HASH_BUILD_FUZZ=ON.
if [ -z "$toolchain" ] && command -v clang >/dev/null && command -v clang++ >/dev/null; then
    clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCUR_HASH_BUILD_TESTS=OFF)
    if cmake -S "$source_dir" -B "$work/clang-default" "${clang[@]}" >"$work/clang-default.log" 2>&1 &&
        configure clang-fuzz "${clang[@]}" -DCUR_HASH_BUILD_FUZZ=ON; then
        before=$failures
        ! grep -q 'fuzz_hash' "$work/clang-default/build.ninja" "$work/clang-default/Makefile" 2>/dev/null &&
            [ ! -e "$work/clang-default/fuzz" ] || fail "a default clang build has the fuzzer"
        grep -qs 'fuzz_hash' "$work/clang-fuzz/build.ninja" "$work/clang-fuzz/Makefile" ||
            fail "a clang build with CUR_HASH_BUILD_FUZZ=ON has no fuzzer"
        [ "$failures" != "$before" ] || echo "clang: the fuzzer only with CUR_HASH_BUILD_FUZZ=ON"
    else
        cat "$work/clang-default.log" "$work/clang-fuzz.log" 2>/dev/null
        fail "a clang build did not configure"
    fi
fi

# other_machine COMMAND...: COMMAND without the builder's flags, which are
# for this build's compilers, not another machine's.
other_machine() { (unset CFLAGS CXXFLAGS LDFLAGS; "$@"); }

# A cross build: this one's toolchain file, or on the host PowerPC's.
cross=$toolchain
as_cross=()
if [ -z "$cross" ]; then
    as_cross=(other_machine)
    cross=$source_dir/cmake/toolchains/powerpc-linux-gnu.cmake
    command -v powerpc-linux-gnu-g++ >/dev/null || cross=
fi
if [ -n "$cross" ]; then
    # No GoogleTest for the target: the target's root has none installed,
    # and the build machine's sources are not taken.
    none=(-DCMAKE_TOOLCHAIN_FILE="$cross")
    if "${as_cross[@]}" configure cross-default "${none[@]}"; then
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
    if "${as_cross[@]}" configure cross-asked "${none[@]}" -DCUR_HASH_BUILD_TESTS=ON -DGOOGLETEST_SOURCE_DIR="$work/none"; then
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
    if other_machine configure mixed -DCMAKE_C_COMPILER="$other_c" -DCMAKE_CXX_COMPILER="$other_cxx" -DCUR_HASH_BUILD_TESTS=OFF; then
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
