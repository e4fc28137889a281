#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian source package of the committed tree (HEAD) and, from it
# alone, the binary packages libcur-hash1, libcur-hash-dev and hash-more
# with their -dbgsym packages, for the build machine or for another target
# (any GNU triplet that dpkg knows, with its cross compiler). The orig
# tarball is the release tarball of scripts/dist.sh; the binary packages are
# built in the source package as dpkg-source -x unpacks it, without .git, as
# a build daemon would. Leaves the .dsc, .orig.tar.gz, .debian.tar.xz and
# .deb files in OUTDIR, with the .buildinfo and .changes of the build: for
# the build machine a source and binary upload, the source package being
# made again in the unpacked tree and checked to be the same, for a target
# the binary packages alone. With --source it makes the source package
# alone. DEB_BUILD_OPTIONS is passed on (nocheck skips the tests that a
# build for the build machine runs, parallel=N sets the jobs, at most 8 by
# default).
# Usage: package.sh [--target TRIPLET | --source] OUTDIR
set -u
cd "$(dirname "$0")/.." || exit 1
# dpkg-source packs the modes the files have, which tar gives them on
# extraction through the umask: the builder's umask is not the package's.
umask 0022

target=
source_only=
if [ "${1:-}" = --target ]; then
    target=${2:-}
    [ -n "$target" ] || { echo "--target needs a GNU triplet" >&2; exit 2; }
    shift 2
elif [ "${1:-}" = --source ]; then
    source_only=1
    shift
fi
[ $# = 1 ] || { echo "usage: $0 [--target TRIPLET | --source] OUTDIR" >&2; exit 2; }
mkdir -p "$1" && out=$(cd "$1" && pwd) || exit 1

# What a native build's tests need is in Build-Depends (<!nocheck !cross>),
# and what the proof needs, which a cross build runs too (<!nocheck>).
needs=("cmake command -v cmake" "build-essential dpkg -s build-essential" "debhelper command -v dh"
       "dpkg-dev command -v dpkg-buildpackage" "git command -v git"
       "googletest test -f /usr/src/googletest/CMakeLists.txt" "groff-base command -v groff"
       "man-db command -v man" "mandoc command -v mandoc" "pkgconf command -v pkgconf"
       "python3-z3 test -f /usr/lib/python3/dist-packages/z3/__init__.py"
       "python3-capstone test -f /usr/lib/python3/dist-packages/capstone/__init__.py")
[ -z "$target" ] || needs+=("g++-$target command -v $target-g++")
. scripts/needs.sh
install_missing "${needs[@]}"

[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] ||
    echo "note: the work tree has changes that are not committed; the packages are made from HEAD" >&2

# target_runtime DIR: lays out in DIR (libraries in usr/lib/$multiarch),
# as the root of a package being built (DIR/DEBIAN/symbols), the target's
# C, math, C++ and GCC support libraries and its dynamic loader (where a
# statically linked C++ runtime takes __tls_get_addr from) from the cross
# compiler's root, with symbols files that name the target's own packages (libc6,
# libstdc++6, libgcc-s1), as a native build would find them installed.
# dpkg-shlibdeps, told to look in DIR, then gives the target's packages
# the versioned Depends of a native build. The cross root's own files name
# cross packages (libgcc-s1-powerpc-cross) or the architecture
# (libc6:powerpc), and where they have no symbols file the Depends lose
# their versions. A symbols file of the cross root is taken as it is, with
# its packages renamed; where there is none, it is made from the symbols
# file of the build machine's package of the same name and version: each
# version node of the target's library gets the minimal version that the
# node has there (or, for GLIBC_x.y, x.y), and a symbol whose minimal
# version differs from its node's keeps its own. The loader's name differs
# between machines (ld.so.1, ld64.so.1, ld-linux-armhf.so.3): its symbols
# come from the build machine's loader entry.
target_runtime() {
    local dir=$1 libs name file package plain host_plain host_name loaders
    local symbols host_symbols
    libs=$dir/usr/lib/$multiarch
    mkdir -p "$dir/DEBIAN" "$libs" || return 1
    : >"$dir/DEBIAN/symbols"
    loaders=$(ls /usr/"$target"/lib/ /usr/"$target"/lib64/ 2>/dev/null | grep -E '^ld(64|-linux[^/]*)?\.so\.[0-9]+$' | sort -u)
    for name in libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 libgcc_s.so.2 libgcc_s.so.4 $loaders; do
        file=$(ls /usr/"$target"/lib/"$name" /usr/"$target"/lib64/"$name" 2>/dev/null | head -n 1)
        [ -n "$file" ] || continue
        cp -L "$file" "$libs/$name" || return 1
        package=$(dpkg-query -S "$(realpath "$file")" 2>/dev/null | sed -n '1s/:.*//p')
        [ -n "$package" ] || { echo "no package holds $file" >&2; return 1; }
        plain=${package%-"$architecture"-cross}
        symbols=$(dpkg-query --control-path "$package" symbols 2>/dev/null)
        if [ -n "$symbols" ] && grep -q "^$name " "$symbols"; then
            awk -v soname="$name" -v arch="$architecture" '
                /^[^ |*#]/ { keep = $1 == soname }
                keep && /^[^ ]/ { gsub("-" arch "-cross", ""); gsub(":" arch, "") }
                keep' "$symbols" >>"$dir/DEBIAN/symbols"
            continue
        fi
        host_plain=$plain
        host_name=$name
        # Where the target's GCC support library has another SONAME
        # (libgcc_s.so.2 on m68k, libgcc_s.so.4 on hppa), the build machine
        # has no package of that name: its libgcc_s.so.1 gives the versions
        # of the same nodes.
        if [[ $name == libgcc_s.so.[0-9] ]] && ! dpkg-query -W "$plain:$(dpkg --print-architecture)" >/dev/null 2>&1; then
            host_plain=libgcc-s1
            host_name=libgcc_s.so.1
        fi
        host_symbols=$(dpkg-query --control-path "$host_plain:$(dpkg --print-architecture)" symbols 2>/dev/null)
        if grep -qxF "$name" <<<"$loaders" && [ -n "$host_symbols" ]; then
            host_name=$(grep -oE '^ld(64|-linux[^ ]*)?\.so\.[0-9]+ ' "$host_symbols" | head -n 1 | tr -d ' ')
        fi
        [ -n "$host_symbols" ] && grep -q "^$host_name " "$host_symbols" ||
            { echo "no symbols file for $name, neither in $package nor in $host_plain" >&2; return 1; }
        echo "$name: versions from $host_plain $(dpkg-query -W -f '${Version}' "$host_plain:$(dpkg --print-architecture)")" \
            "for $package $(dpkg-query -W -f '${Version}' "$package")"
        "$target-readelf" --dyn-syms -W "$file" | awk '$7 != "UND" && $8 ~ /@/ { print $8 }' |
            awk -v soname="$name" -v host_soname="$host_name" -v host="$host_symbols" -v package="$plain" '
            BEGIN {
                while ((getline line < host) > 0) {
                    if (line ~ /^[^ |*#]/) {
                        split(line, f, " "); keep = f[1] == host_soname
                        if (keep) { header = line; sub(/^[^ ]+ [^ ]+/, soname " " package, header) }
                        continue
                    }
                    if (!keep || line !~ /^ /) continue
                    split(line, f, " "); split(f[1], s, "@")
                    if (s[2] == "Base" || s[2] ~ /PRIVATE/) continue
                    byname[s[1]] = f[2]; bynode[s[1]] = s[2]; count[s[2] SUBSEP f[2]]++
                }
                for (key in count) {
                    split(key, k, SUBSEP)
                    if (count[key] > best[k[1]]) { best[k[1]] = count[key]; minver[k[1]] = k[2] }
                }
                print header
            }
            {
                split($0, s, "@+"); node = s[2]
                if (node ~ /PRIVATE/ || seen[$0]++) next
                version = minver[node]
                if (version == "" && node ~ /^GLIBC_[0-9.]+$/) { version = node; sub(/^GLIBC_/, "", version) }
                # A symbol that the build machine has at another version
                # than its node keeps it.
                if ((s[1] in byname) && byname[s[1]] != minver[bynode[s[1]]]) version = byname[s[1]]
                if (version != "") print " " s[1] "@" node " " version
            }' >>"$dir/DEBIAN/symbols"
    done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(git show HEAD:debian/changelog | dpkg-parsechangelog -l - -S Version) || exit 1
upstream=${version%-*}

# The source package: the release tarball as the orig tarball, and
# debian/ as committed, which releases leave out. (Archived as a tree of
# its own, debian/ is not subject to the export-ignore that keeps it out of
# an archive of the whole commit.)
bash scripts/dist.sh "$work" >/dev/null || exit 1
[ -f "$work/cur_hash-$upstream.tar.gz" ] ||
    { echo "debian/changelog names $upstream, the release is $(ls "$work")" >&2; exit 1; }
mkdir "$work/source"
mv "$work/cur_hash-$upstream.tar.gz" "$work/source/cur-hash_$upstream.orig.tar.gz" || exit 1
tree=$work/source/cur-hash-$upstream
tar -C "$work/source" -xzf "$work/source/cur-hash_$upstream.orig.tar.gz" &&
    mv "$work/source/cur_hash-$upstream" "$tree" || exit 1
[ ! -e "$tree/debian" ] || { echo "the release tarball holds debian/" >&2; exit 1; }
git -c tar.umask=0022 archive --prefix=debian/ HEAD:debian | tar -C "$tree" -xf - || exit 1
if ! (cd "$work/source" && dpkg-source -b "$(basename "$tree")") >"$work/source.log" 2>&1; then
    cat "$work/source.log"
    echo "dpkg-source -b failed" >&2
    exit 1
fi
dsc=cur-hash_$version.dsc
if [ -n "$source_only" ]; then
    mv "$work/source/$dsc" "$work/source/cur-hash_$upstream.orig.tar.gz" "$work/source"/cur-hash_"$version".debian.tar.* \
        "$out"/ || exit 1
    ls "$out"/*.dsc "$out"/*.tar.*
    exit
fi
mkdir "$work/build"
dpkg-source -x "$work/source/$dsc" "$work/build/cur-hash-$upstream" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log"; echo "dpkg-source -x failed" >&2; exit 1; }

args=(-us -uc)
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
    jobs=$(nproc)
    [ "$jobs" -le 8 ] || jobs=8
    args+=(-J"$jobs")
fi
if [ -z "$target" ]; then
    # The source package is built again beside the binary ones, for one
    # .changes that holds them all.
    args+=(-F)
    cp "$work/source/cur-hash_$upstream.orig.tar.gz" "$work/build"/ || exit 1
else
    args+=(-b)
    architecture=$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null) ||
        { echo "dpkg-architecture knows no Debian architecture for $target" >&2; exit 1; }
    # The cross compiler stands in for the target's toolchain packages,
    # and its root, laid out as the target's runtime packages, for the
    # libraries that dpkg-shlibdeps reads (it looks in LD_LIBRARY_PATH).
    args+=(-a "$architecture" -Pcross)
    multiarch=$(dpkg-architecture -t "$target" -qDEB_HOST_MULTIARCH)
    target_runtime "$work/runtime" || exit 1
    export LD_LIBRARY_PATH=$work/runtime/usr/lib/$multiarch
fi
if ! (cd "$work/build/cur-hash-$upstream" && dpkg-buildpackage "${args[@]}") >"$out/build.log" 2>&1; then
    tail -n 60 "$out/build.log"
    echo "dpkg-buildpackage failed; its output is in $out/build.log" >&2
    exit 1
fi
if [ -z "$target" ]; then
    for file in "$dsc" "cur-hash_$version.debian.tar.xz"; do
        cmp -s "$work/source/$file" "$work/build/$file" ||
            { echo "$file made again in the unpacked source package is not the same" >&2; exit 1; }
    done
fi
mv "$work/source/$dsc" "$work/source/cur-hash_$upstream.orig.tar.gz" "$work/source"/cur-hash_"$version".debian.tar.* \
    "$work/build"/*.deb "$work/build"/*.buildinfo "$work/build"/*.changes "$out"/ || exit 1
ls "$out"/*.dsc "$out"/*.tar.* "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
