#!/usr/bin/env bash
# Makes the Debian source package and the binary packages for the host or
# a target with scripts/package.sh and checks them: lintian finds no error
# and no warning in any of them; the source package is 3.0 (quilt) with the
# release tarball of scripts/dist.sh as its orig tarball; the control
# fields, the ldconfig trigger, the symbols file and the multiarch paths are
# as they should be; the -dbgsym packages hold the debug files of the
# shipped binaries; the packaged library, built from the source package
# alone, keeps the identification line that a build in the git tree gives,
# exports one symbol and needs nothing; the packaged hash-more is stripped
# of .comment, binds now and has no run path. For the host the packages are
# also unpacked into a scratch root, and C and C++ programs are built
# against them through pkg-config and through find_package. With
# --compare-with, the packages of another architecture in DIR must be
# installable beside these: every file that both hold outside the
# multiarch directories is the same.
# Usage: debian_packages.sh [--target TRIPLET] [--compare-with DIR] OUTDIR
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/check.sh"
. "$source_dir/tests/consumers.sh"

triplet=$(gcc -dumpmachine)
tools=
target_args=()
other=
while [ $# -gt 1 ]; do
    case $1 in
    --target) triplet=$2 tools=$2- target_args=(--target "$2") ;;
    --compare-with) other=$2 ;;
    *) break ;;
    esac
    shift 2
done
debs=$1
rm -rf "$debs"
bash "$source_dir/scripts/package.sh" "${target_args[@]}" "$debs" >"$work/package.log" 2>&1 ||
    { cat "$work/package.log"; fail "the packages were not made"; exit 1; }
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version) upstream=${version%-*}
dsc=$debs/cur-hash_$version.dsc orig=$debs/cur-hash_$upstream.orig.tar.gz
runtime=$(ls "$debs"/libcur-hash1_"$version"_*.deb) dev=$(ls "$debs"/libcur-hash-dev_"$version"_*.deb) \
    tool=$(ls "$debs"/hash-more_"$version"_*.deb) runtime_dbg=$(ls "$debs"/libcur-hash1-dbgsym_"$version"_*.deb) \
    tool_dbg=$(ls "$debs"/hash-more-dbgsym_"$version"_*.deb) && [ -f "$dsc" ] && [ -f "$orig" ] ||
    { fail "not all of the source package and the five binary packages were made"; exit 1; }
packages=("$runtime" "$dev" "$tool" "$runtime_dbg" "$tool_dbg")

# A build for the build machine ran the whole suite, unless told not to.
if [ -z "$tools" ] && [[ " ${DEB_BUILD_OPTIONS:-} " != *" nocheck "* ]]; then
    ran=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$debs/build.log")
    echo "the suite at build time: ${ran:-did not run}"
    [[ $ran =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] || fail "the suite did not pass at build time"
    sed -n '/^The following tests did not run:/,/^$/p' "$debs/build.log"
fi

# lintian, every tag shown down to the pedantic and experimental ones,
# overrides counted; errors and warnings fail.
lintian --display-experimental --display-info --display-level +pedantic --show-overrides \
    --tag-display-limit 0 --fail-on none "$dsc" "${packages[@]}" >"$work/lintian" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err"; fail "lintian did not run"; }
# count KIND NAME: how many tags of KIND (E, W, I, P, X or O) lintian gave NAME.
count() { grep -cE "^$1: $2( \([a-z0-9]+\))?: " "$work/lintian"; }
for name in "cur-hash source" libcur-hash1 libcur-hash-dev hash-more libcur-hash1-dbgsym hash-more-dbgsym; do
    echo "lintian $name: $(count E "$name") errors, $(count W "$name") warnings, $(count I "$name") info," \
        "$(count P "$name") pedantic, $(count X "$name") experimental, $(count O "$name") overridden"
done
sed 's/^/  /' "$work/lintian"
! grep -qE '^[EW]: ' "$work/lintian" || fail "lintian found errors or warnings"

# The source package: 3.0 (quilt) with an autopkgtest suite, its orig
# tarball the release tarball to the byte, debian/ only in its Debian
# tarball.
[ "$(grep '^Format: ' "$dsc")" = "Format: 3.0 (quilt)" ] || fail "$(basename "$dsc"): $(grep '^Format: ' "$dsc")"
grep -qx "Version: $version" "$dsc" || fail "$(basename "$dsc") is not version $version"
grep -qx 'Testsuite: autopkgtest' "$dsc" || fail "$(basename "$dsc") names no autopkgtest suite"
bash "$source_dir/scripts/dist.sh" "$work/dist" >/dev/null || fail "dist.sh failed"
cmp -s "$orig" "$work/dist/cur_hash-$upstream.tar.gz" || fail "the orig tarball is not the release tarball of dist.sh"
! tar -tzf "$orig" | grep -q '^[^/]*/debian/' || fail "the orig tarball holds debian/"
! tar -tJf "$debs/cur-hash_$version.debian.tar.xz" | grep -qv '^debian/' || fail "the Debian tarball holds more than debian/"
dpkg-source -x "$dsc" "$work/source" >"$work/unpack.log" 2>&1 || { cat "$work/unpack.log"; fail "dpkg-source -x"; }

for deb in "$runtime" "$dev" "$tool"; do
    dpkg-deb -x "$deb" "$work/root"
done
multiarch=usr/lib/$(dpkg-architecture -t "$triplet" -qDEB_HOST_MULTIARCH 2>/dev/null)
library=$work/root/$multiarch/libcur_hash.so.1.0.0

# The architecture the library is really for, read from its ELF header.
architecture=$("${tools}readelf" -h "$library" | awk -F: '
    { gsub(/^ +| +$/, "", $2) }
    $1 ~ /Class/ { class = $2 } $1 ~ /Data/ { data = $2 } $1 ~ /Machine/ { machine = $2 }
    $1 ~ /Flags/ { flags = $2 }
    END {
        big = data ~ /big endian/
        if (machine ~ /X86-64/) print "amd64"
        else if (machine == "Intel 80386") print "i386"
        else if (machine == "PowerPC") print "powerpc"
        else if (machine == "PowerPC64") print (big ? "ppc64" : "ppc64el")
        else if (machine == "IBM S/390") print (class == "ELF64" ? "s390x" : "s390")
        else if (machine == "ARM") print (flags ~ /hard-float/ ? "armhf" : "armel")
        else if (machine == "AArch64") print "arm64"
        else if (machine == "RISC-V" && class == "ELF64") print "riscv64"
        else if (machine == "Sparc v9") print "sparc64"
        else if (machine ~ /MIPS/) print (class == "ELF64" ? "mips64" : "mips") (big ? "" : "el")
        else if (machine == "MC68000") print "m68k"
        else if (machine == "HPPA") print "hppa"
    }')
[ -n "$architecture" ] || { fail "no Debian architecture known for the packaged library"; exit 1; }

# field DEB NAME VALUE: the control field NAME of DEB is VALUE.
field() {
    local got
    got=$(dpkg-deb -f "$1" "$2")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got', expected '$3'"
}
for deb in "${packages[@]}"; do
    field "$deb" Version "$version"
    field "$deb" Architecture "$architecture"
    field "$deb" Source cur-hash
    dpkg-deb -f "$deb" Maintainer | grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
        fail "$(basename "$deb"): Maintainer '$(dpkg-deb -f "$deb" Maintainer)'"
done
field "$runtime" Package libcur-hash1
field "$runtime" Multi-Arch same
field "$runtime" Section libs
field "$dev" Package libcur-hash-dev
field "$dev" Multi-Arch same
field "$dev" Depends "libcur-hash1 (= $version)"
field "$tool" Package hash-more
field "$tool" Multi-Arch foreign
field "$runtime_dbg" Package libcur-hash1-dbgsym
field "$runtime_dbg" Multi-Arch same
field "$runtime_dbg" Depends "libcur-hash1 (= $version)"
field "$tool_dbg" Package hash-more-dbgsym
field "$tool_dbg" Depends "hash-more (= $version)"
# hash-more links the system's C++ runtime, and so depends on it: the
# library, the C library and libstdc++6 are needed, the GCC support library
# (libgcc-s1, or libgcc-s2 or -s4 on some targets) may be.
dpkg-deb -f "$tool" Depends | tr ',' '\n' | sed 's/^ //' >"$work/depends"
grep -qx "libcur-hash1 (>= $upstream)" "$work/depends" && grep -qE '^libc6 \(>= 2\.[0-9]+\)$' "$work/depends" &&
    grep -qE '^libstdc\+\+6( \(>= [0-9.]+\))?$' "$work/depends" &&
    ! grep -vqE '^(libcur-hash1|libc6|libstdc\+\+6|libgcc-s[0-9])( \(>= [0-9.]+\))?$' "$work/depends" ||
    fail "hash-more depends on: $(dpkg-deb -f "$tool" Depends)"
[ -z "$(dpkg-deb -f "$runtime" Depends)" ] || fail "libcur-hash1 depends on: $(dpkg-deb -f "$runtime" Depends)"

# The runtime package: an ldconfig trigger rather than maintainer scripts,
# and the shlibs and symbols files for packages built against it, the
# symbols file naming the development package, whose version a package
# built against it then needs at least.
dpkg-deb -e "$runtime" "$work/control"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" 2>/dev/null || fail "libcur-hash1 has no ldconfig trigger"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "libcur-hash1 has a $script script"
done
grep -qx "libcur_hash 1 libcur-hash1 (>= $upstream)" "$work/control/shlibs" 2>/dev/null || fail "libcur-hash1's shlibs file"
printf '%s\n' 'libcur_hash.so.1 libcur-hash1 #MINVER#' '* Build-Depends-Package: libcur-hash-dev' \
    " __hash_more@Base $upstream" >"$work/symbols.want"
diff "$work/symbols.want" "$work/control/symbols" >"$work/diff" 2>&1 ||
    fail "libcur-hash1's symbols file (< expected, > packaged): $(cat "$work/diff")"

# files DEB: the files and links DEB holds, without its directories.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||'; }
# contents DEB PATH...: the files DEB holds, its documentation aside, are
# exactly PATH...
contents() {
    local deb=$1 name
    shift
    name=$(dpkg-deb -f "$deb" Package)
    files "$deb" >"$work/files"
    grep -vxE "usr/share/doc/$name/(copyright|changelog\.Debian\.gz)" "$work/files" | sort >"$work/got"
    printf '%s\n' "$@" | sort >"$work/want"
    diff "$work/want" "$work/got" >"$work/diff" || fail "$name holds other files: $(cat "$work/diff")"
    for doc in copyright changelog.Debian.gz; do
        grep -qx "usr/share/doc/$name/$doc" "$work/files" || fail "$name has no $doc"
    done
}
contents "$runtime" "$multiarch/libcur_hash.so.1.0.0" "$multiarch/libcur_hash.so.1" \
    usr/share/lintian/overrides/libcur-hash1
contents "$dev" usr/include/cur_hash.h "$multiarch/libcur_hash.so" "$multiarch/libcur_hash.a" \
    "$multiarch/pkgconfig/cur_hash.pc" "$multiarch/cmake/cur_hash/cur_hashConfig.cmake" \
    "$multiarch/cmake/cur_hash/cur_hashConfigVersion.cmake" "$multiarch/cmake/cur_hash/cur_hashTargets.cmake" \
    "$multiarch/cmake/cur_hash/cur_hashTargets-none.cmake" usr/share/man/man3/__hash_more.3.gz \
    usr/share/lintian/overrides/libcur-hash-dev
contents "$tool" usr/bin/hash-more usr/share/man/man1/hash-more.1.gz usr/share/lintian/overrides/hash-more
grep -q '^Copyright: ' "$work/root/usr/share/doc/libcur-hash1/copyright" &&
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/' \
        "$work/root/usr/share/doc/libcur-hash1/copyright" || fail "the copyright file is not machine-readable"

# The packaged binaries are stripped, each linked to its debug file in its
# -dbgsym package by build ID; those hold nothing else but the link to the
# documentation of their package.
# build_id FILE: the build ID of FILE.
build_id() { "${tools}readelf" -n "$1" 2>/dev/null | awk '$1 == "Build" && $2 == "ID:" { print $3 }'; }
for pair in "$library $runtime_dbg" "$work/root/usr/bin/hash-more $tool_dbg"; do
    read -r file dbg <<<"$pair"
    ! "${tools}readelf" -S -W "$file" | grep -q ' \.symtab ' || fail "$file is not stripped"
    "${tools}readelf" -S -W "$file" | grep -q ' \.gnu_debuglink ' || fail "$file has no link to a debug file"
    id=$(build_id "$file") name=$(dpkg-deb -f "$dbg" Package)
    [ -n "$id" ] || { fail "$file has no build ID"; continue; }
    field "$dbg" Build-Ids "$id"
    files "$dbg" | sort >"$work/got"
    printf '%s\n' "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "usr/share/doc/$name" | sort >"$work/want"
    diff "$work/want" "$work/got" >"$work/diff" || fail "$name holds other files: $(cat "$work/diff")"
    rm -rf "$work/dbg" && dpkg-deb -x "$dbg" "$work/dbg"
    debug=$work/dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ "$(build_id "$debug")" = "$id" ] && "${tools}readelf" -S -W "$debug" 2>/dev/null | grep -q ' \.debug_info ' ||
        fail "$name: no debug information for build ID $id"
    echo "$name: $(basename "$file")'s debug information, build ID $id"
done

# The tool as Debian ships it: its .comment gone with the symbols, bound at
# load time where dpkg's full hardening does that for the architecture (not
# on hppa, which has no RELRO), and no run path, the library being where
# the loader looks; the library has no run path either.
"${tools}readelf" -S -W "$work/root/usr/bin/hash-more" | grep -q ' \.comment ' && fail "the packaged hash-more has a .comment section"
bindnow=$(DEB_HOST_ARCH=$architecture DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening |
    awk '$1 == "Feature:" { feature = $2 } feature == "bindnow" && $1 == "Enabled:" { print $2 }')
if [ "$bindnow" = yes ]; then
    "${tools}readelf" -d -W "$work/root/usr/bin/hash-more" | grep -qE '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +.*NOW' ||
        fail "the packaged hash-more is not bound at load time (no BIND_NOW)"
else
    echo "$architecture: dpkg's hardening does not bind at load time here"
fi
for file in "$library" "$work/root/usr/bin/hash-more"; do
    path=$("${tools}readelf" -d -W "$file" | grep -E '\((RPATH|RUNPATH)\)')
    [ -z "$path" ] || fail "$(basename "$file") has a run path: $path"
done

# The library built from the source package alone is still what it was:
# one export, nothing needed, and the identification line that a build in
# the git tree gives, in a section that is not loaded, in both libraries.
for check in exports needed ident; do
    bash "$source_dir/tests/elf_interface.sh" "$check" "${tools}readelf" "${tools}nm" "$library" \
        "$work/root/$multiarch/libcur_hash.a" "$work/source" >"$work/elf" || fail "packaged library: $(cat "$work/elf")"
done
cmake -DSOURCE_DIR="$source_dir" -DFILE=lib/cur_hash.cpp -DOUTPUT="$work/ident.h" -P "$source_dir/cmake/ident.cmake"
git_line=$(sed -n 's/^#define CUR_HASH_IDENT "\(.*\)"$/\1/p' "$work/ident.h")
packaged_line=$("${tools}readelf" -p .comment "$library" | grep -oE '[$]Id: [^$]*[$]')
echo "the packaged library's identification line: $packaged_line"
[ "$packaged_line" = "$git_line" ] || fail "the packaged library says '$packaged_line', a build in the git tree '$git_line'"

# Multi-Arch: same promises that the files both architectures' packages
# hold are identical.
if [ -n "$other" ]; then
    for name in libcur-hash1 libcur-hash-dev libcur-hash1-dbgsym; do
        mine=$(ls "$debs/${name}_"*.deb) theirs=$(ls "$other/${name}_"*.deb) || { fail "no $name in $other"; continue; }
        rm -rf "$work/mine" "$work/theirs"
        dpkg-deb -x "$mine" "$work/mine" && dpkg-deb -x "$theirs" "$work/theirs"
        shared=$(comm -12 <(cd "$work/mine" && find . ! -type d | sort) <(cd "$work/theirs" && find . ! -type d | sort))
        for file in $shared; do
            if [ -L "$work/mine/$file" ]; then
                [ "$(readlink "$work/mine/$file")" = "$(readlink "$work/theirs/$file")" ]
            else
                cmp -s "$work/mine/$file" "$work/theirs/$file"
            fi || fail "$name: $file differs from $(basename "$theirs")'s"
        done
        echo "$name: $(wc -w <<<"$shared") files in both, the same as in $(basename "$theirs")"
    done
fi

if [ -z "$tools" ]; then
    # Use the unpacked packages as a user of them would.
    cc=cc cxx=c++ toolchain= emulator=()
    LD_LIBRARY_PATH=$work/root/$multiarch expect_output "the packaged hash-more" '00006783 "abc"' \
        "$work/root/usr/bin/hash-more" --string abc
    check_consumers "$source_dir" "$work/root/usr" "$work/root/$multiarch"
fi

[ "$failures" = 0 ]
