#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the release tarball OUTDIR/cur_hash-VERSION.tar.gz from the
# committed tree (HEAD): one top folder, cur_hash-VERSION/, and no .git.
# Beside the sources it carries cmake/release-revision.txt, the revision
# of lib/cur_hash.cpp, so that a build from the tarball gives the module
# the same identification line as a build in this git checkout. Made twice
# from the same commit, the tarball is the same to the byte.
# Usage: dist.sh OUTDIR
set -u
cd "$(dirname "$0")/.." || exit 1
[ $# = 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1" && out=$(cd "$1" && pwd) || exit 1
git rev-parse --verify -q HEAD >/dev/null || { echo "dist.sh needs a git checkout with a commit" >&2; exit 1; }

version=$(sed -nE 's/^#define CUR_HASH_VERSION_(MAJOR|MINOR|PATCH) ([0-9]+)$/\2/p' lib/cur_hash.h | paste -sd.)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "no version in lib/cur_hash.h" >&2; exit 1; }
name=cur_hash-$version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -DSOURCE_DIR="$PWD" -DFILE=lib/cur_hash.cpp -DRELEASE="$work/release-revision.txt" \
    -P cmake/ident.cmake || exit 1
# git archive gives every entry the commit's time and writes gzip without a
# name or a time, so the tarball depends on the commit alone.
git archive --format=tar.gz --prefix="$name/cmake/" --add-file="$work/release-revision.txt" \
    --prefix="$name/" -o "$out/$name.tar.gz" HEAD || exit 1
echo "$out/$name.tar.gz"
