#!/usr/bin/env bash
# Installs the build into a new prefix, then builds the consumer against it
# through find_package and through pkg-config, and runs what it built.
# Usage: install_consumer.sh BUILD_DIR SOURCE_DIR C_COMPILER TOOLCHAIN_FILE [EMULATOR...]
set -u
build=$1 source=$2 cc=$3 toolchain=$4
shift 4
emulator=("$@")
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/consumers.sh"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for file in include/cur_hash.h lib/libcur_hash.so.1.0.0 lib/libcur_hash.a bin/hash-more \
    lib/cmake/cur_hash/cur_hashConfig.cmake lib/cmake/cur_hash/cur_hashConfigVersion.cmake \
    lib/pkgconfig/cur_hash.pc share/man/man1/hash-more.1 share/man/man3/__hash_more.3; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ "$(readlink "$prefix/lib/libcur_hash.so.1")" = libcur_hash.so.1.0.0 ] || fail "libcur_hash.so.1 link"
[ "$(readlink "$prefix/lib/libcur_hash.so")" = libcur_hash.so.1 ] || fail "libcur_hash.so link"
expect_output "installed hash-more" '00006783 "abc"' "$prefix/bin/hash-more" --string abc

check_consumers "$source" "$prefix" "$prefix/lib"

[ "$failures" = 0 ]
