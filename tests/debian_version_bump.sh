#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The next release is one change: a scratch clone whose version is bumped
# where a release sets it (the header, the manual pages' .Os lines and a new
# debian/changelog entry), and nowhere else, still makes its packages, and
# they pass every check of debian_packages.sh for the new version. The
# build's own suite is left out (nocheck), the packaging is what is tried.
# Usage: debian_version_bump.sh OUTDIR
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/check.sh"
out=$1
rm -rf "$out"

repo=$work/repo
scratch_repo "$source_dir" "$repo" committer
header=$repo/lib/cur_hash.h
read -r major minor patch < <(sed -nE 's/^#define CUR_HASH_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' "$header" | paste -sd' ')
old=$major.$minor.$patch new=$major.$minor.$((patch + 1))
sed -i "s/^#define CUR_HASH_VERSION_PATCH $patch\$/#define CUR_HASH_VERSION_PATCH $((patch + 1))/" "$header"
sed -i "s/^\\.Os cur_hash $old\$/.Os cur_hash $new/" "$repo"/man/*.[0-9]
# The entry is dated now, after the previous one, and the release commit
# no earlier: the source package clamps its files' times to the entry's
# date, and made again from an unpacked tree it must come out the same.
maintainer=$(sed -n '/^ -- /{s/^ -- \(.*>\)  .*/\1/p;q}' "$repo/debian/changelog")
now=$(date -u +%s)
{
    printf 'cur-hash (%s-1) unstable; urgency=medium\n\n  * New upstream release.\n\n' "$new"
    printf ' -- %s  %s\n\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$now")"
    cat "$source_dir/debian/changelog"
} >"$repo/debian/changelog"
GIT_AUTHOR_DATE="$now +0000" GIT_COMMITTER_DATE="$now +0000" git -C "$repo" commit -q -am "version $new" ||
    { fail "could not commit the new version"; exit 1; }
echo "version $old bumped to $new in: $(git -C "$repo" diff --name-only HEAD~ | paste -sd' ')"

bash "$repo/tests/version_agrees.sh" "$repo" "$new" || fail "the bumped version does not agree everywhere"
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" bash "$repo/tests/debian_packages.sh" "$out" ||
    fail "the packages of version $new do not pass their checks"
ls "$out"/*_"$new"-1_*.deb >/dev/null 2>&1 || fail "no package of version $new-1 was made"
[ "$failures" = 0 ]
