#!/usr/bin/env bash
# Installs the build into a new prefix, then builds the consumer against it
# through find_package and through pkg-config, and runs what it built.
# Usage: install_consumer.sh BUILD_DIR SOURCE_DIR C_COMPILER TOOLCHAIN_FILE [EMULATOR...]
set -u
build=$1 source=$2 cc=$3 toolchain=$4
shift 4
emulator=("$@")
. "$(dirname "$0")/check.sh"
prefix=$work/prefix
expect_output() {  # expect_output WHAT WANT COMMAND...
    local what=$1 want=$2 got
    shift 2
    got=$("${emulator[@]}" "$@" 2>&1) || fail "$what: exit $?"
    [ "$got" = "$want" ] || fail "$what printed '$got', expected '$want'"
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for file in include/cur_hash.h lib/libcur_hash.so.1.0.0 lib/libcur_hash.a bin/hash-more \
    lib/cmake/cur_hash/cur_hashConfig.cmake lib/cmake/cur_hash/cur_hashConfigVersion.cmake \
    lib/pkgconfig/cur_hash.pc share/man/man1/hash-more.1 share/man/man3/__hash_more.3; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ "$(readlink "$prefix/lib/libcur_hash.so.1")" = libcur_hash.so.1.0.0 ] || fail "libcur_hash.so.1 link"
[ "$(readlink "$prefix/lib/libcur_hash.so")" = libcur_hash.so.1 ] || fail "libcur_hash.so link"
expect_output "installed hash-more" '00006783 "abc"' "$prefix/bin/hash-more" --string abc

# Through find_package, as a CMake user would.
args=(-DCMAKE_PREFIX_PATH="$prefix")
if [ -n "$toolchain" ]; then
    args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix")
fi
if cmake -S "$source/tests/consumer" -B "$work/cmake" "${args[@]}" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
    expect_output "consumer through find_package" 089abaa8 "$work/cmake/consumer"
    expect_output "static consumer through find_package" 089abaa8 "$work/cmake/consumer_static"
else
    cat "$work/cmake.log"
    fail "the consumer did not build through find_package"
fi

# Through pkg-config.
flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs cur_hash) ||
    fail "pkg-config does not find cur_hash"
# shellcheck disable=SC2086
if "$cc" "$source/tests/consumer/consumer.c" $flags -Wl,-rpath,"$prefix/lib" -o "$work/pc-consumer"; then
    expect_output "consumer through pkg-config" 089abaa8 "$work/pc-consumer"
else
    fail "the consumer did not build through pkg-config"
fi

[ "$failures" = 0 ]
