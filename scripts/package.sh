#!/usr/bin/env bash
# Makes the Debian packages libcur-hash1, libcur-hash-dev and hash-more with
# Debian's own tools (debian/), for the host or for a target that has a
# toolchain file, and leaves the three .deb files in OUTDIR.
# Usage: package.sh [--target TRIPLET] OUTDIR
set -u
cd "$(dirname "$0")/.." || exit 1
root=$PWD

target=
if [ "${1:-}" = --target ]; then
    target=${2:-}
    [ -n "$target" ] && [ -f "cmake/toolchains/$target.cmake" ] ||
        { echo "--target needs a triplet with a file in cmake/toolchains/" >&2; exit 2; }
    shift 2
fi
[ $# = 1 ] || { echo "usage: $0 [--target TRIPLET] OUTDIR" >&2; exit 2; }
mkdir -p "$1" && out=$(cd "$1" && pwd) || exit 1

needs=("cmake command -v cmake" "g++ command -v g++" "debhelper command -v dh"
       "dpkg-dev command -v dpkg-buildpackage" "git command -v git")
[ -z "$target" ] || needs+=("g++-$target command -v $target-g++")
. scripts/needs.sh
install_missing "${needs[@]}"

# dpkg-buildpackage works in the source tree and writes the packages beside
# it, so it gets a copy (with the git metadata, for the $Id$ line).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$root" --exclude=./build -cf - . | tar -C "$work/src" -xf - || exit 1

args=(-b -us -uc)
if [ -n "$target" ]; then
    architecture=$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null) ||
        { echo "dpkg-architecture knows no Debian architecture for $target" >&2; exit 1; }
    # -d: the cross compiler stands in for the build dependencies of the
    # target's architecture, which are not installed.
    args+=(-a "$architecture" -d)
fi
if ! (cd "$work/src" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage "${args[@]}") >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log"
    echo "dpkg-buildpackage failed" >&2
    exit 1
fi
mv "$work"/*.deb "$out"/ || exit 1
ls "$out"/*.deb
