#!/usr/bin/env bash
# Installs what is missing, then builds and tests every leg: the host, the
# host under AddressSanitizer and UndefinedBehaviorSanitizer, and 32-bit
# PowerPC under emulation. Prints a line per leg and exits non-zero if any
# test failed.
set -u
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=$(nproc)

# Each needed thing, as "package test-command".
needs=(
    "cmake command -v cmake"
    "g++ command -v g++"
    "googletest test -f /usr/src/googletest/CMakeLists.txt"
    "g++-powerpc-linux-gnu command -v powerpc-linux-gnu-g++"
    "qemu-user command -v qemu-ppc"
    "git command -v git"
)
missing=()
for need in "${needs[@]}"; do
    read -r package check <<<"$need"
    eval "$check" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]}) and run again" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null ||
        { echo "could not install ${missing[*]}" >&2; exit 1; }
fi

summary=()
total_passed=0
total_failed=0

# leg NAME CMAKE-ARGS...: configures and builds build/NAME, runs its tests.
leg() {
    local name=$1
    shift
    local dir=$root/build/$name log=$root/build/$name.log passed=0 failed=0
    echo "== $name"
    mkdir -p "$root/build"
    if cmake -S "$root" -B "$dir" "$@" >"$log" 2>&1 &&
        cmake --build "$dir" -j "$jobs" >>"$log" 2>&1; then
        (cd "$dir" && ctest -j "$jobs" --output-on-failure) 2>&1 | tee -a "$log" | grep -E 'tests passed|FAIL|Failed|\*\*\*' || true
        local line
        line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
        if [ -n "$line" ]; then
            failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
            passed=$(($(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed))
        else
            failed=1
        fi
    else
        tail -n 40 "$log"
        echo "$name: the build failed; see build/$name.log"
        failed=1
    fi
    summary+=("$name: $passed passed, $failed failed")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
}

leg host
leg sanitize -DCUR_HASH_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
leg powerpc -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/powerpc-linux-gnu.cmake"

echo
printf '%s\n' "${summary[@]}"
echo "total: $total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ]
