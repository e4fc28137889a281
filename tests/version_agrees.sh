#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version that the header sets (VERSION, as the build read it) is the
# one that the manual pages and the Debian changelog name.
# Usage: version_agrees.sh SOURCE_DIR VERSION
set -u
source_dir=$1 version=$2
. "$(dirname "$0")/check.sh"

header=$(sed -nE 's/^#define CUR_HASH_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' "$source_dir/lib/cur_hash.h" |
    paste -sd.)
[ "$header" = "$version" ] || fail "the header sets $header, the build took $version"
for page in "$source_dir"/man/*.[0-9]; do
    os=$(sed -n 's/^\.Os cur_hash //p' "$page")
    [ "$os" = "$version" ] || fail "$(basename "$page") names version '$os', not $version"
done
# The upstream part of the newest entry: without an epoch or a Debian
# revision. A release tarball leaves debian/ out.
if [ -f "$source_dir/debian/changelog" ]; then
    changelog=$(sed -nE '1s/^[^ ]+ \(([0-9]+:)?([^)-]+)(-[^)]*)?\).*/\2/p' "$source_dir/debian/changelog")
    [ "$changelog" = "$version" ] || fail "debian/changelog's newest version is '$changelog', not $version"
    echo "version $version in the header, the manual pages and debian/changelog"
else
    echo "version $version in the header and the manual pages; no debian/changelog here"
fi
[ "$failures" = 0 ]
