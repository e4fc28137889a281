#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the packages for the build machine again, from another checkout of
# the same commit at another path (of another length), later, in another
# time zone, locale and umask, without the tests, and compares: every
# package and every file of the source package that scripts/package.sh
# left in FIRST is the same to the byte in SECOND, the -dbgsym packages
# included. Where they differ, diffoscope shows how, if it is installed.
# Usage: debian_reproducible.sh FIRST SECOND
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/check.sh"
first=$1 second=$2

checkout=$work/another/checkout/of/cur_hash
mkdir -p "$(dirname "$checkout")" "$work/another/tmp"
git clone -q "$source_dir" "$checkout" && git -C "$checkout" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)" ||
    { fail "could not clone the checkout"; exit 1; }
rm -rf "$second"
mkdir -p "$second" && second=$(cd "$second" && pwd)
if ! (umask 0002 && cd / && TMPDIR=$work/another/tmp TZ=Etc/GMT-14 LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    DEB_BUILD_OPTIONS=nocheck bash "$checkout/scripts/package.sh" "$second") >"$work/package.log" 2>&1; then
    cat "$work/package.log"
    fail "the second build failed"
    exit 1
fi

made=$(cd "$first" && ls -- *.deb *.dsc *.tar.*)
again=$(cd "$second" && ls -- *.deb *.dsc *.tar.*)
[ "$made" = "$again" ] || fail "the two builds made different files: [$made] and [$again]"
for file in $made; do
    if cmp -s "$first/$file" "$second/$file"; then
        echo "identical: $file"
    else
        fail "$file differs between the two builds"
        ! command -v diffoscope >/dev/null || diffoscope --text - "$first/$file" "$second/$file" | head -n 200
    fi
done
[ "$failures" = 0 ]
