#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and tests every leg: the host, the
# host under AddressSanitizer and UndefinedBehaviorSanitizer, the host built
# and tested with the builder's own flags set to those sanitizers and to
# --coverage, the host with a multi-config generator, one leg per cross target with its tests under
# emulation, the host built with clang (and -fcf-protection), and again under ThreadSanitizer, a
# bounded fuzzing run (CUR_HASH_FUZZ_SECONDS, 60 by default), and the Debian
# packages for the host and powerpc, made from their source package and
# checked (lintian and more), made again elsewhere and compared, and the
# host's tested with autopkgtest and built in a clean chroot. Prints a
# line per leg and exits non-zero if any test failed.
#
# The cross targets are the four corners of byte order and word size that
# the host does not cover: 32-bit big-endian PowerPC (the real target),
# 64-bit big-endian s390x and 32-bit little-endian ARM, and i386, whose
# programs the host runs itself, for its own instrumentation's references.
# More on request:
#   --target TRIPLET   add that target (a file in cmake/toolchains/), repeatable,
#                      and its Debian packages
#   --all-targets      add every target that has a toolchain file, and its
#                      Debian packages
#   --leg NAME         run that leg only (host, sanitize, flags-sanitize,
#                      flags-coverage, multiconfig, a
#                      target's Debian architecture such as powerpc, clang,
#                      thread, fuzz, packages, old-cmake), repeatable; fuzz
#                      runs the clang leg's fuzzer; old-cmake, which runs
#                      only when named, builds and tests the host in a
#                      Debian 11 chroot with its CMake 3.18 and GCC 10
# The packages leg needs debian/ and a git checkout, which a release tarball
# is not: there it reports its checks skipped.
set -u
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=$(nproc)

targets=(powerpc-linux-gnu s390x-linux-gnu arm-linux-gnueabihf i686-linux-gnu)
package_targets=(powerpc-linux-gnu)
only=()
while [ $# -gt 0 ]; do
    case $1 in
    --leg)
        [ $# -ge 2 ] || { echo "--leg needs a leg's name" >&2; exit 2; }
        only+=("$2")
        shift 2
        ;;
    --target)
        [ $# -ge 2 ] && [ -f "cmake/toolchains/$2.cmake" ] ||
            { echo "--target needs a triplet with a file in cmake/toolchains/" >&2; exit 2; }
        targets+=("$2")
        package_targets+=("$2")
        shift 2
        ;;
    --all-targets)
        for file in cmake/toolchains/*-*-*.cmake; do
            targets+=("$(basename "$file" .cmake)")
            package_targets+=("$(basename "$file" .cmake)")
        done
        shift
        ;;
    *)
        echo "usage: $0 [--target TRIPLET]... [--all-targets] [--leg NAME]..." >&2
        exit 2
        ;;
    esac
done
# Each target once, in the order given.
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | awk '!seen[$0]++')
mapfile -t package_targets < <(printf '%s\n' "${package_targets[@]}" | awk '!seen[$0]++')

# Each needed thing, as "package test-command".
needs=(
    "cmake command -v cmake"
    "ninja-build command -v ninja"
    "g++ command -v g++"
    "googletest test -f /usr/src/googletest/CMakeLists.txt"
    "qemu-user command -v qemu-ppc"
    "dpkg-dev command -v dpkg-architecture"
    "groff command -v groff"
    "locales test -f /usr/share/i18n/charmaps/UTF-8.gz"
    "man-db command -v man"
    "mandoc command -v mandoc"
    "debhelper command -v dh"
    "build-essential dpkg -s build-essential"
    "lintian command -v lintian"
    "devscripts command -v dcmd"
    "python3-debian /usr/bin/python3 -c 'import debian.copyright'"
    "mmdebstrap command -v mmdebstrap"
    "autopkgtest command -v autopkgtest"
    "git command -v git"
    "pkgconf command -v pkgconf"
    "libbenchmark-dev test -f /usr/include/benchmark/benchmark.h"
    "clang command -v clang++"
    "meson command -v meson"
    "libclang-rt-dev test -f $(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null)"
    "python3-z3 test -f /usr/lib/python3/dist-packages/z3/__init__.py"
    "python3-capstone test -f /usr/lib/python3/dist-packages/capstone/__init__.py"
    "python3-unicorn test -f /usr/lib/python3/dist-packages/unicorn/__init__.py"
)
for target in "${targets[@]}"; do
    needs+=("g++-$target command -v $target-g++")
done
. scripts/needs.sh
install_missing "${needs[@]}"

# The legs, by name; --leg picks some of them.
legs=(host sanitize flags-sanitize flags-coverage multiconfig)
for target in "${targets[@]}"; do
    legs+=("$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null)")
done
legs+=(clang thread fuzz packages old-cmake)
for name in "${only[@]}"; do
    printf '%s\n' "${legs[@]}" | grep -qxF -- "$name" ||
        { echo "no leg $name; the legs are: ${legs[*]}" >&2; exit 2; }
done
# wanted NAME: whether that leg runs.
wanted() {
    [ ${#only[@]} = 0 ] || printf '%s\n' "${only[@]}" | grep -qxF -- "$1"
}

summary=()
total_passed=0
total_skipped=0
total_failed=0

# leg NAME [--config CONFIG] CMAKE-ARGS...: configures and builds build/NAME
# (its configuration CONFIG, for a multi-config generator), runs its tests.
leg() {
    local name=$1
    shift
    local config=() dir=$root/build/$name log=$root/build/$name.log passed=0 skipped=0 failed=0 began=$SECONDS
    wanted "$name" || return 0
    if [ "${1:-}" = --config ]; then
        config=(--config "$2")
        shift 2
    fi
    echo "== $name"
    mkdir -p "$root/build"
    # run_tests DIR CTEST-ARGS...: the leg's tests, their output in the log, and
    # here the lines that tell how they went.
    run_tests() {
        local dir=$1
        shift
        (cd "$dir" && ctest "$@" -j "$jobs" --output-on-failure) 2>&1 | tee -a "$log" |
            grep -E 'tests passed|FAIL|Failed|\*\*\*' || true
    }
    if in_job cmake -S "$root" -B "$dir" -DCUR_HASH_WERROR=ON "$@" >"$log" 2>&1 &&
        in_job cmake --build "$dir" "${config[@]}" -j "$jobs" >>"$log" 2>&1; then
        in_job run_tests "$dir" "${config[@]/--config/-C}"
        ctest_counts "$log" || failed=1
    else
        tail -n 40 "$log"
        echo "$name: the build failed; see build/$name.log"
        failed=1
    fi
    count "$name" "$passed" "$skipped" "$failed" "$((SECONDS - began))"
}

# ctest_counts LOG: sets the caller's passed, skipped and failed from the
# last summary of ctest's in LOG; fails, setting nothing, where there is none.
ctest_counts() {
    local line
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
    [ -n "$line" ] || return 1
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    # ctest counts a skipped test among the passed ones.
    skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$1")
    passed=$(($(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed - skipped))
}

# count NAME PASSED SKIPPED FAILED SECONDS
count() {
    summary+=("$1: $2 passed, $3 skipped, $4 failed ($5 s)")
    total_passed=$((total_passed + $2))
    total_skipped=$((total_skipped + $3))
    total_failed=$((total_failed + $4))
}

# fuzz NAME SEEDS: runs the clang leg's fuzzer NAME from the committed seeds
# in fuzz/SEEDS, for a bounded time; the fuzz leg runs each fuzzer.
fuzz() {
    local fuzzer=$root/build/clang/fuzz/$1 seconds=${CUR_HASH_FUZZ_SECONDS:-60}
    local corpus=$root/build/$1-corpus log=$root/build/$1.log began=$SECONDS seeds=$root/fuzz/$2
    wanted fuzz || return 0
    echo "== fuzz: $1 ($seconds s)"
    if [ ! -x "$fuzzer" ]; then
        echo "$1: no fuzzer was built (the clang leg builds it: --leg clang --leg fuzz)"
        count "$1" 0 0 1 0
        return
    fi
    mkdir -p "$corpus" "$root/build/fuzz-artifacts"
    if in_job "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$root/build/fuzz-artifacts/" "$corpus" "$seeds" >"$log" 2>&1; then
        echo "$(grep -oE 'number_of_executed_units: [0-9]+' "$log" | sed 's/.*: //') executions, no mismatch"
        count "$1" 1 0 0 "$((SECONDS - began))"
    else
        tail -n 30 "$log"
        echo "$1: a mismatch or a crash; the input is in build/fuzz-artifacts"
        count "$1" 0 0 1 "$((SECONDS - began))"
    fi
}

# from_git: whether this is a git checkout with debian/, which the packages
# are made from (a release tarball leaves debian/ out).
from_git() {
    [ -d "$root/debian" ] && [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]
}

# The package checks that work in scratch folders alone take most of the
# packages leg's time and share nothing with the other legs, so they start
# before them, in the background: the clean chroot's build, from a source
# package of its own (made from HEAD, the same), and beside it the rest in
# order. Each leaves its output in build/packages/NAME.log and its exit
# status in NAME.status, which the packages leg reports at its place.
package_jobs=()
start_packages() {
    local dir=$root/build/packages target
    wanted packages && from_git || return 0
    mkdir -p "$dir" && rm -rf "$dir"/*.log "$dir"/*.status "$dir/source" || return 0
    # logged NAME COMMAND...
    logged() {
        local name=$1
        shift
        "$@" >"$dir/$name.log" 2>&1
        echo $? >"$dir/$name.status"
    }
    # With job control on, each job is a process group of its own, which
    # stop_jobs can end with everything it started.
    set -m
    logged chroot bash -c 'bash scripts/package.sh --source "$1" && bash tests/debian_chroot.sh "$1" "$2"' \
        sh "$dir/source" "$dir/chroot" &
    package_jobs+=($!)
    (
        logged host bash tests/debian_packages.sh "$dir/host"
        logged bump bash tests/debian_version_bump.sh "$dir/bump"
        logged again bash tests/debian_reproducible.sh "$dir/host" "$dir/again"
        for target in "${package_targets[@]}"; do
            logged "$target" bash tests/debian_packages.sh --target "$target" --compare-with "$dir/host" \
                "$dir/$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null)"
        done
    ) &
    package_jobs+=($!)
    set +m
}

# Interrupted or stopped, the script stops the jobs still running, which
# would otherwise go on building and testing, in the chroot and elsewhere,
# after it has gone. A job's process group has its leader's number.
stop_jobs() {
    local pid
    for pid in $(jobs -rp); do
        kill -TERM -- "-$pid" 2>/dev/null
    done
    wait
}
trap 'stop_jobs; exit 129' HUP
trap 'stop_jobs; exit 130' INT
trap 'stop_jobs; exit 143' TERM

# in_job COMMAND...: runs COMMAND as a job of its own, its input empty, and
# waits for it. bash runs a trap only once the foreground command has ended,
# so a signal sent to this script alone, not to its process group, would
# wait for the rest of a leg; a trapped signal ends the wait at once, and
# the trap's stop_jobs ends the job with all it started.
in_job() {
    set -m
    "$@" </dev/null &
    set +m
    wait "$!"
}

# Makes and checks the Debian packages for the host, and those of the next
# version from a scratch clone with the version bumped, makes them again
# from another checkout and compares, runs their autopkgtests, builds them in a
# clean chroot (when the Debian mirror can be reached), and makes and
# checks the packages for powerpc (and the targets asked for), each beside
# the host's. All but the autopkgtests, which install the packages on this
# machine, began with start_packages.
packages() {
    local log=$root/build/packages.log began=$SECONDS passed=0 skipped=0 failed=0 dir=$root/build/packages
    local target
    wanted packages || return 0
    echo "== packages"
    if ! from_git; then
        echo "packages: skipped: the packages are made from debian/ in a git checkout, and this is neither" \
            "(a release tarball leaves debian/ out)"
        count packages 0 $((5 + ${#package_targets[@]})) 0 "$((SECONDS - began))"
        return
    fi
    : >"$log"
    tally() {
        case $1 in
        0) passed=$((passed + 1)) ;;
        77) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
        esac
    }
    # reported NAME: the output and status of a check that start_packages ran.
    reported() {
        tee -a "$log" <"$dir/$1.log"
        tally "$(cat "$dir/$1.status" 2>/dev/null || echo 1)"
    }
    [ ${#package_jobs[@]} = 0 ] || wait "${package_jobs[@]}"
    reported host
    reported bump
    reported again
    autopkgtests() {
        bash tests/debian_autopkgtest.sh "$dir/host" 2>&1 | tee -a "$log"
        return "${PIPESTATUS[0]}"
    }
    in_job autopkgtests
    tally $?
    reported chroot
    # Whether they are the same as those built here depends on whether the
    # chroot's toolchain is this machine's: said, not checked.
    for deb in "$dir"/chroot/*.deb; do
        [ -f "$deb" ] || continue
        if cmp -s "$deb" "$dir/host/$(basename "$deb")"; then
            echo "$(basename "$deb"): the same as the one built here"
        else
            echo "$(basename "$deb"): not the same as the one built here (see the .buildinfo files)"
        fi
    done | tee -a "$log"
    for target in "${package_targets[@]}"; do
        reported "$target"
    done
    count packages "$passed" "$skipped" "$failed" "$((SECONDS - began))"
}

# Runs tests/oldest_cmake.sh, when asked for by name: making the chroot
# takes minutes and the Debian mirror.
old_cmake() {
    local log=$root/build/old-cmake.log began=$SECONDS passed=0 skipped=0 failed=0 status
    printf '%s\n' "${only[@]}" | grep -qxF old-cmake || return 0
    echo "== old-cmake"
    mkdir -p "$root/build"
    in_job bash tests/oldest_cmake.sh "$root" "$root/build/old-cmake/root" >"$log" 2>&1
    status=$?
    grep -E '^cmake version|^g\+\+ |^ *[0-9]+/[0-9]+ Test .*\*\*\*|tests passed|^skipped' "$log"
    if [ "$status" = 77 ]; then
        skipped=1
    elif ctest_counts "$log"; then
        [ "$status" = 0 ] || [ "$failed" != 0 ] || failed=1
    else
        tail -n 40 "$log"
        failed=1
    fi
    count old-cmake "$passed" "$skipped" "$failed" "$((SECONDS - began))"
}

start_packages
leg host
leg sanitize -DCUR_HASH_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The builder's own flags, in the environment as distributions and
# developers set them, for the build and the tests alike.
CFLAGS=-fsanitize=address,undefined CXXFLAGS=-fsanitize=address,undefined leg flags-sanitize
CFLAGS=--coverage CXXFLAGS=--coverage leg flags-coverage
# A multi-config generator, in a configuration other than the default one.
leg multiconfig --config Debug -G "Ninja Multi-Config"
for target in "${targets[@]}"; do
    # Legs are named by the target's Debian architecture: powerpc, s390x, armhf...
    leg "$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null)" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" -DCUR_HASH_BUILD_TESTS=ON
done
# With the control-flow protection that some distributions' compilers turn
# on by default, so that its endbr64 is in a library the suite proves.
CC=clang CXX=clang++ CFLAGS=-fcf-protection CXXFLAGS=-fcf-protection leg clang -DCUR_HASH_BUILD_FUZZ=ON
CC=clang CXX=clang++ leg thread -DCUR_HASH_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
fuzz fuzz_hash corpus
fuzz fuzz_lists corpus-lists
packages
old_cmake

echo
printf '%s\n' "${summary[@]}"
echo "total: $total_passed passed, $total_skipped skipped, $total_failed failed"
[ "$total_failed" = 0 ]
