#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Meson project takes cur_hash in with cmake.subproject() from the release
# tarball unpacked in its subprojects/: the library builds with the release's
# identification line, a program linked with it runs, and nothing else of
# cur_hash's is built or installed. Skipped without Meson and Ninja.
# Usage: meson_subproject.sh SOURCE_DIR READELF
set -u
source_dir=$1 readelf=$2
command -v meson >/dev/null && command -v ninja >/dev/null || { echo "no meson or ninja: skipped"; exit 77; }
. "$(dirname "$0")/check.sh"

# The sources committed into a scratch repository, and released from there.
repo=$work/repo
scratch_repo "$source_dir" "$repo" committer
want="\$Id: cur_hash.cpp $(git -C "$repo" rev-parse HEAD | cut -c1-7) 2026-01-02T02:04:05Z committer Exp \$"
bash "$repo/scripts/dist.sh" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; fail "dist.sh failed"; exit 1; }

app=$work/app
mkdir -p "$app/subprojects"
tar -xzf "$work"/dist/cur_hash-*.tar.gz -C "$app/subprojects"
mv "$app"/subprojects/cur_hash-* "$app/subprojects/cur_hash"
cp "$source_dir/tests/consumer/consumer.c" "$source_dir/tests/consumer/cases.h" "$app/"
cat >"$app/meson.build" <<'MESON'
project('app', 'c')
cur_hash = import('cmake').subproject('cur_hash')
executable('app', 'consumer.c', dependencies: cur_hash.dependency('cur_hash_static'), install: true)
MESON
if (cd "$app" && meson setup build --prefix "$work/prefix" && ninja -C build) >"$work/meson.log" 2>&1; then
    got=$("$app/build/app") || fail "the Meson program fails"
    [ "$got" = "all 11 values agree" ] || fail "the Meson program printed '$got'"
    echo "the Meson program prints: $got"
    library=$(find "$app/build/subprojects/cur_hash" -name '*.a' -path '*cur_hash_static*' | head -n 1)
    line=$("$readelf" -p .comment "$library" | grep -oE '[$]Id: [^$]*[$]' | sort -u)
    echo "the library's line: $line"
    [ "$line" = "$want" ] || fail "the library's line is '$line', expected '$want'"
    built=$(cd "$app/build/subprojects/cur_hash" && find . -name __CMake_build -prune -o -type f \
        \( -perm -u+x -o -name '*.a' -o -name '*.so*' \) -print | sed 's|.*/||' | sort | paste -sd' ')
    echo "cur_hash built: $built"
    [ "$built" = libcur_hash_static.a ] || fail "cur_hash built: $built"
    (cd "$app" && meson install -C build) >>"$work/meson.log" 2>&1 || fail "meson install failed"
    installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort | paste -sd' ')
    echo "the install: $installed"
    [ "$installed" = bin/app ] || fail "the install holds $installed"
else
    cat "$work/meson.log"
    fail "the Meson project did not build"
fi

[ "$failures" = 0 ]
