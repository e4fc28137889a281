#!/usr/bin/env bash
# Makes the Debian packages for the host or a target with scripts/package.sh
# and checks them: lintian finds no error and no warning; the control
# fields, the ldconfig trigger and the multiarch paths are as they should
# be; the packaged library keeps its identification line, exports one
# symbol and needs nothing. For the host the packages are also unpacked into
# a scratch root, and a C program is built against them through pkg-config
# and through find_package. With --compare-with, the packages of another
# architecture in DIR must be installable beside these: every file that
# both hold outside the multiarch directories is the same.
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
runtime=$(ls "$debs"/libcur-hash1_1.0.0_*.deb) dev=$(ls "$debs"/libcur-hash-dev_1.0.0_*.deb) \
    tool=$(ls "$debs"/hash-more_1.0.0_*.deb) || { fail "not all three packages were made"; exit 1; }

# lintian, every tag shown, overrides counted.
for deb in "$runtime" "$dev" "$tool"; do
    lintian --tag-display-limit 0 --display-info --show-overrides "$deb" >"$work/lintian" 2>/dev/null
    errors=$(grep -c '^E:' "$work/lintian") warnings=$(grep -c '^W:' "$work/lintian")
    overridden=$(grep -c '^O:' "$work/lintian")
    echo "lintian $(basename "$deb"): $errors errors, $warnings warnings, $overridden overridden"
    sed 's/^/  /' "$work/lintian"
    [ "$errors" = 0 ] && [ "$warnings" = 0 ] || fail "lintian on $(basename "$deb")"
done

for deb in "$runtime" "$dev" "$tool"; do
    dpkg-deb -x "$deb" "$work/root"
done
multiarch=usr/lib/$triplet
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
for deb in "$runtime" "$dev" "$tool"; do
    field "$deb" Version 1.0.0
    field "$deb" Architecture "$architecture"
    dpkg-deb -f "$deb" Maintainer | grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
        fail "$(basename "$deb"): Maintainer '$(dpkg-deb -f "$deb" Maintainer)'"
done
field "$runtime" Package libcur-hash1
field "$runtime" Multi-Arch same
field "$runtime" Section libs
field "$dev" Package libcur-hash-dev
field "$dev" Multi-Arch same
field "$dev" Depends "libcur-hash1 (= 1.0.0)"
field "$tool" Package hash-more
field "$tool" Multi-Arch foreign
dpkg-deb -f "$tool" Depends | tr ',' '\n' | sed 's/^ //' >"$work/depends"
grep -qx 'libcur-hash1 (>= 1.0.0)' "$work/depends" && grep -qE '^libc6 \(>= 2\.[0-9]+\)$' "$work/depends" ||
    fail "hash-more depends on: $(dpkg-deb -f "$tool" Depends)"
[ -z "$(dpkg-deb -f "$runtime" Depends)" ] || fail "libcur-hash1 depends on: $(dpkg-deb -f "$runtime" Depends)"

# The runtime package: an ldconfig trigger rather than maintainer scripts,
# and the shlibs and symbols files for packages built against it.
dpkg-deb -e "$runtime" "$work/control"
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" 2>/dev/null || fail "libcur-hash1 has no ldconfig trigger"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "libcur-hash1 has a $script script"
done
grep -qx 'libcur_hash 1 libcur-hash1 (>= 1.0.0)' "$work/control/shlibs" 2>/dev/null || fail "libcur-hash1's shlibs file"
grep -q '__hash_more@Base 1.0.0' "$work/control/symbols" 2>/dev/null || fail "libcur-hash1's symbols file"

# contents DEB PATH...: the files DEB holds, its directories and its
# documentation aside, are exactly PATH...
contents() {
    local deb=$1 name
    shift
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$work/files"
    grep -vxE "usr/share/doc/$name/(copyright|changelog\.gz)" "$work/files" | sort >"$work/got"
    printf '%s\n' "$@" | sort >"$work/want"
    diff "$work/want" "$work/got" >"$work/diff" || fail "$name holds other files: $(cat "$work/diff")"
    for doc in copyright changelog.gz; do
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
contents "$tool" usr/bin/hash-more usr/share/man/man1/hash-more.1.gz
grep -q '^Copyright: ' "$work/root/usr/share/doc/libcur-hash1/copyright" &&
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/' \
        "$work/root/usr/share/doc/libcur-hash1/copyright" || fail "the copyright file is not machine-readable"

# The packaged binaries are stripped, and the library is still what it was.
for file in "$library" "$work/root/usr/bin/hash-more"; do
    ! "${tools}readelf" -S -W "$file" | grep -q ' \.symtab ' || fail "$file is not stripped"
done
for check in exports needed ident; do
    bash "$source_dir/tests/elf_interface.sh" "$check" "${tools}readelf" "${tools}nm" "$library" "$library" \
        "$source_dir" \
        >"$work/elf" || fail "packaged library: $(cat "$work/elf")"
done

# Multi-Arch: same promises that the shared files are identical.
if [ -n "$other" ]; then
    for name in libcur-hash1 libcur-hash-dev; do
        mine=$(ls "$debs/${name}_"*.deb) theirs=$(ls "$other/${name}_"*.deb) || { fail "no $name in $other"; continue; }
        rm -rf "$work/mine" "$work/theirs"
        dpkg-deb -x "$mine" "$work/mine" && dpkg-deb -x "$theirs" "$work/theirs"
        shared=$(cd "$work/mine" && find . -type f | grep -v '^\./usr/lib/[^/]*-linux-[^/]*/')
        for file in $shared; do
            cmp -s "$work/mine/$file" "$work/theirs/$file" ||
                fail "$name: $file differs from $(basename "$theirs")'s"
        done
        echo "$name: $(wc -w <<<"$shared") shared files, the same as in $(basename "$theirs")"
    done
fi

if [ -z "$tools" ]; then
    # Use the unpacked packages as a user of them would.
    cc=cc toolchain= emulator=()
    LD_LIBRARY_PATH=$work/root/$multiarch expect_output "the packaged hash-more" '00006783 "abc"' \
        "$work/root/usr/bin/hash-more" --string abc
    check_consumers "$source_dir" "$work/root/usr" "$work/root/$multiarch"
fi

[ "$failures" = 0 ]
