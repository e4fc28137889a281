#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian source package and the binary packages for the host or
# a target with scripts/package.sh and checks what they hold and do:
# lintian, on the .changes, finds no error, no warning and no hardening
# tag at any level; the .changes lists what was made, with the right
# checksums; the copyright file passes a strict machine-readable parse;
# the source package is 3.0 (quilt) with the release tarball of
# scripts/dist.sh as its orig tarball; the packages hold their files in
# the multiarch paths and no empty folder, the ldconfig trigger and a
# symbols file that lists what the library exports; the -dbgsym packages
# hold the debug files of the shipped binaries; the packaged library,
# built from the source package alone, keeps the identification line that
# a build in the git tree gives, exports one symbol and needs nothing;
# every packaged ELF file is hardened as dpkg's hardening=+all makes it for
# the architecture (hash-more calls fortified functions, binds now, has
# RELRO, is position-independent, and no file has an executable stack),
# and has no run path; a target's library and archive, built without tests,
# are proved here where the checker models the instruction set. For the host the packages are also unpacked into a
# scratch root, and the consumers of tests/consumers.sh are built and run
# against them. With --compare-with, the packages of another architecture
# in DIR must be installable beside these: every file that both hold
# outside the multiarch directories is the same, and (as root) dpkg
# unpacks both side by side into a scratch root.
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
changes=$(ls "$debs"/cur-hash_"$version"_*.changes) && ls "$debs"/cur-hash_"$version"_*.buildinfo >/dev/null ||
    { fail "no .changes and .buildinfo were made"; exit 1; }
runtime=$(ls "$debs"/libcur-hash1_"$version"_*.deb) dev=$(ls "$debs"/libcur-hash-dev_"$version"_*.deb) \
    tool=$(ls "$debs"/hash-more_"$version"_*.deb) runtime_dbg=$(ls "$debs"/libcur-hash1-dbgsym_"$version"_*.deb) \
    tool_dbg=$(ls "$debs"/hash-more-dbgsym_"$version"_*.deb) && [ -f "$dsc" ] && [ -f "$orig" ] ||
    { fail "not all of the source package and the five binary packages were made"; exit 1; }
packages=("$runtime" "$dev" "$tool" "$runtime_dbg" "$tool_dbg")

# A build for the build machine ran the whole suite, unless told not to;
# told not to, or for another machine, it ran none.
ran=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$debs/build.log")
if [ -z "$tools" ] && [[ " ${DEB_BUILD_OPTIONS:-} " != *" nocheck "* ]]; then
    echo "the suite at build time: ${ran:-did not run}"
    [[ $ran =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] || fail "the suite did not pass at build time"
    sed -n '/^The following tests did not run:/,/^$/p' "$debs/build.log"
else
    [ -z "$ran" ] || fail "the build ran the suite, with nocheck or for another machine: $ran"
fi
# A cross build proves the library and the archive that it built, or says
# that the checker does not model the instruction set, unless told not to.
if [ -n "$tools" ] && [[ " ${DEB_BUILD_OPTIONS:-} " != *" nocheck "* ]]; then
    proofs=$(grep -cE '^  proved: |cannot prove: .* is not an instruction set the checker models' "$debs/build.log")
    echo "the proofs at build time: $proofs of 2"
    [ "$proofs" = 2 ] || fail "the cross build did not prove its library and archive"
fi

# The upload: for the host, source and binary packages in one .changes;
# for a target, its binary packages. Every file it names is here, with its
# checksum, and it names them all.
dcmd "$changes" | xargs -n 1 basename | grep -vxF "$(basename "$changes")" | sort >"$work/uploaded"
(cd "$debs" && ls -- *.deb *.buildinfo) >"$work/made"
[ -n "$tools" ] || (cd "$debs" && ls -- *.dsc *.tar.*) >>"$work/made"
sort -o "$work/made" "$work/made"
diff "$work/made" "$work/uploaded" >"$work/diff" || fail "the .changes names (>) other files than were made (<): $(cat "$work/diff")"
sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$changes" | awk '{ print $1 "  " $3 }' >"$work/sums"
[ "$(wc -l <"$work/sums")" = "$(wc -l <"$work/uploaded")" ] || fail "$(basename "$changes"): not every file has its checksum"
(cd "$debs" && sha256sum --quiet -c "$work/sums") >"$work/sums.out" 2>&1 ||
    fail "$(basename "$changes"): checksums: $(cat "$work/sums.out")"
want_architecture="source $(dpkg-deb -f "$runtime" Architecture)"
[ -z "$tools" ] || want_architecture=$(dpkg-deb -f "$runtime" Architecture)
grep -qx "Architecture: $want_architecture" "$changes" ||
    fail "$(basename "$changes"): $(grep '^Architecture:' "$changes"), expected $want_architecture"
echo "$(basename "$changes"): $(grep '^Architecture:' "$changes"), $(wc -l <"$work/uploaded") files: $(paste -sd' ' "$work/uploaded")"

# lintian on the upload, every tag shown down to the pedantic and
# experimental ones, overrides counted; errors and warnings fail, and so
# does any tag about hardening, whatever its level.
lint=("$changes")
[ -z "$tools" ] || lint+=("$dsc")
lintian --display-experimental --display-info --display-level +pedantic --show-overrides \
    --tag-display-limit 0 --fail-on none "${lint[@]}" >"$work/lintian" 2>"$work/lintian.err" ||
    { cat "$work/lintian.err"; fail "lintian did not run"; }
# count KIND NAME: how many tags of KIND (E, W, I, P, X or O) lintian gave NAME.
count() { grep -cE "^$1: $2( \([a-z0-9]+\))?: " "$work/lintian"; }
for name in "cur-hash source" "cur-hash changes" "cur-hash buildinfo" libcur-hash1 libcur-hash-dev hash-more \
    libcur-hash1-dbgsym hash-more-dbgsym; do
    echo "lintian $name: $(count E "$name") errors, $(count W "$name") warnings, $(count I "$name") info," \
        "$(count P "$name") pedantic, $(count X "$name") experimental, $(count O "$name") overridden"
done
sed 's/^/  /' "$work/lintian"
! grep -qE '^[EW]: ' "$work/lintian" || fail "lintian found errors or warnings"
! grep -qE '^[EWIPXO]: [^:]+: hardening-' "$work/lintian" || fail "lintian found the packages' hardening lacking"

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
library=$work/root/$multiarch/libcur_hash.so.$upstream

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

# The packaged libraries are proved as they ship, or said not to be where
# the checker does not model their instruction set (its own refusal, the
# one list of what it models). The host's build proved them in its suite,
# a cross build in dh_auto_test (checked above), both before dh_strip.
if [ -n "$tools" ]; then
    for shipped in "$library" "$work/root/$multiarch/libcur_hash.a"; do
        out=$(bash "$source_dir/scripts/prove.sh" "$shipped" 2>&1)
        status=$?
        if [ $status = 0 ]; then
            echo "$architecture $(basename "$shipped"): $(grep -E '^ *proved:' <<<"$out" | sed 's/^ *//')"
        elif [ $status = 2 ] && grep -q 'is not an instruction set the checker models' <<<"$out"; then
            echo "$architecture $(basename "$shipped"): the checker does not model this instruction set; not proved"
        else
            echo "$out" | tail -n 5
            fail "the packaged $(basename "$shipped") for $architecture is not proved"
        fi
    done
fi

# field DEB NAME VALUE: the control field NAME of DEB is VALUE.
field() {
    local got
    got=$(dpkg-deb -f "$1" "$2")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is '$got', expected '$3'"
}
# Each package is for the architecture of the binaries it holds, and those
# with files in the multiarch directory install beside their other
# architectures' packages (see --compare-with).
for deb in "${packages[@]}"; do
    field "$deb" Version "$version"
    field "$deb" Architecture "$architecture"
done
for deb in "$runtime" "$dev" "$runtime_dbg"; do
    field "$deb" Multi-Arch same
done
field "$dev" Depends "libcur-hash1 (= $version)"
# hash-more links the system's C++ runtime, and so depends on it: the
# library, the C library and libstdc++6 are needed, the GCC support library
# (libgcc-s1, or libgcc-s2 or -s4 on some targets) may be. Each by the name
# of the target's own package, without an architecture, and each with the
# version from which it has the symbols used, as a native build gives it
# (a cross build lays the target's runtime out for that: see package.sh):
# for the library, the newest release that the symbols file names.
since=$(awk '/^ / { print $2 }' "$source_dir/debian/libcur-hash1.symbols" | sort -V | tail -n 1)
dpkg-deb -f "$tool" Depends | tr ',' '\n' | sed 's/^ //' >"$work/depends"
echo "hash-more depends on: $(dpkg-deb -f "$tool" Depends)"
grep -qx "libcur-hash1 (>= $since)" "$work/depends" && grep -qE '^libc6 \(>= 2\.[0-9]+\)$' "$work/depends" &&
    grep -qE '^libstdc\+\+6 \(>= [0-9.]+\)$' "$work/depends" &&
    ! grep -vqE '^(libcur-hash1|libc6|libstdc\+\+6|libgcc-s[0-9]) \(>= [0-9.]+\)$' "$work/depends" ||
    fail "hash-more's Depends are not those of a native build"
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
grep -qx 'libcur_hash.so.1 libcur-hash1 #MINVER#' "$work/control/symbols" 2>/dev/null &&
    grep -qx '\* Build-Depends-Package: libcur-hash-dev' "$work/control/symbols" ||
    fail "libcur-hash1's symbols file: $(cat "$work/control/symbols" 2>&1)"

# files DEB: the files and links DEB holds, without its directories.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||'; }
# Every folder holds something and is 0755, as every file is 0644 or 0755.
for deb in "${packages[@]}"; do
    dpkg-deb -c "$deb" | awk -v deb="$(basename "$deb")" '
        { path = $6; sub(/^\.\//, "", path); sub(/\/$/, "", path) }
        $1 ~ /^d/ { dirs[path] = $1; next }
        $1 !~ /^l/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" { print deb ": " path " is " $1 }
        { while (sub(/\/[^\/]*$/, "", path)) full[path] = 1 }
        END {
            for (dir in dirs) {
                if (dirs[dir] != "drwxr-xr-x") print deb ": " dir "/ is " dirs[dir]
                if (dir != "" && dir != "." && !(dir in full)) print deb ": " dir "/ is empty"
            }
        }' >"$work/modes"
    [ ! -s "$work/modes" ] || fail "$(cat "$work/modes")"
done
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
contents "$runtime" "$multiarch/libcur_hash.so.$upstream" "$multiarch/libcur_hash.so.1" \
    usr/share/lintian/overrides/libcur-hash1
contents "$dev" usr/include/cur_hash.h "$multiarch/libcur_hash.so" "$multiarch/libcur_hash.a" \
    "$multiarch/pkgconfig/cur_hash.pc" "$multiarch/cmake/cur_hash/cur_hashConfig.cmake" \
    "$multiarch/cmake/cur_hash/cur_hashConfigVersion.cmake" "$multiarch/cmake/cur_hash/cur_hashTargets.cmake" \
    "$multiarch/cmake/cur_hash/cur_hashTargets-none.cmake" usr/share/man/man3/__hash_more.3.gz \
    usr/share/lintian/overrides/libcur-hash-dev
contents "$tool" usr/bin/hash-more usr/share/man/man1/hash-more.1.gz usr/share/lintian/overrides/hash-more
# The copyright file, as the packages ship it, passes a strict parse of
# the machine-readable format: it says where the sources come from and whom
# to ask, and every Files paragraph's licence has its text.
for name in libcur-hash-dev hash-more; do
    cmp -s "$work/root/usr/share/doc/libcur-hash1/copyright" "$work/root/usr/share/doc/$name/copyright" ||
        fail "$name's copyright file is not libcur-hash1's"
done
/usr/bin/python3 - "$work/root/usr/share/doc/libcur-hash1/copyright" >"$work/dep5" 2>&1 <<'EOF' ||
import sys
from debian import copyright

with open(sys.argv[1], encoding="utf-8") as f:
    c = copyright.Copyright(f, strict=True)
header = c.header
problems = [name for name, value in (("Upstream-Name", header.upstream_name), ("Source", header.source),
                                     ("Upstream-Contact", header.upstream_contact)) if not value]
texts = {p.license.synopsis for p in c.all_license_paragraphs() if p.license.text}
print("Format:", header.format)
print("Upstream-Name:", header.upstream_name)
print("Upstream-Contact:", ", ".join(header.upstream_contact or ()))
print("Source:", " ".join((header.source or "").split()))
for p in c.all_files_paragraphs():
    print("Files:", " ".join(p.files), "License:", p.license.synopsis)
    if not p.license.text and p.license.synopsis not in texts:
        problems.append("the text of " + p.license.synopsis)
if problems:
    sys.exit("missing: " + ", ".join(problems))
EOF
    fail "the copyright file: $(cat "$work/dep5")"
echo "the copyright file, parsed strictly:"
sed 's/^/  /' "$work/dep5"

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

# The tool as Debian ships it has its .comment gone with the symbols.
"${tools}readelf" -S -W "$work/root/usr/bin/hash-more" | grep -q ' \.comment ' && fail "the packaged hash-more has a .comment section"

# Every packaged ELF file is hardened as dpkg's hardening=+all makes it
# for the architecture (fortify, RELRO, bindnow and PIE where dpkg turns
# them on), with a stack that is not executable (but on hppa, where it
# is), and has no run path: the library is where the loader looks.
hardening=$(DEB_HOST_ARCH=$architecture DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening |
    awk '$1 == "Feature:" { feature = $2 } $1 == "Enabled:" && $2 == "yes" { print feature }' | paste -sd' ')
echo "$architecture: dpkg's hardening=+all turns on: $hardening"
# hardened FILE KIND: FILE, a program or a library, has the hardening that
# applies to it.
hardened() {
    local file=$1 name what=() chk path covered
    name=$(basename "$file")
    "${tools}readelf" -h -l -d -W --dyn-syms "$file" >"$work/elf" 2>&1 || { fail "$name: readelf: $(cat "$work/elf")"; return; }
    if [[ " $hardening " == *" relro "* ]]; then
        if grep -qE '^ +GNU_RELRO ' "$work/elf"; then
            what+=(RELRO)
        else
            # Without one, the file must hold no writable section that it
            # would cover (the MIPS GOT, which the loader writes, it never
            # covers).
            covered=$("${tools}readelf" -S -W "$file" | sed 's/^ *\[ *[0-9]*\]//' |
                awk '$7 ~ /^[A-Za-z]+$/ && $7 ~ /W/ { print $1 }' |
                grep -E '^\.(data\.rel\.ro.*|init_array|fini_array|preinit_array|ctors|dtors|dynamic|got)$' |
                { [[ $architecture != mips* ]] && cat || grep -vx '\.got'; } | paste -sd' ')
            [ -z "$covered" ] && what+=("no RELRO, and nothing it would cover") ||
                fail "$name has no RELRO segment, but holds $covered"
        fi
    fi
    if [[ " $hardening " == *" bindnow "* ]]; then
        grep -qE '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +.*NOW' "$work/elf" && what+=(BIND_NOW) ||
            fail "$name is not bound at load time (no BIND_NOW)"
    fi
    if [ "$architecture" != hppa ]; then
        grep -qE '^ +GNU_STACK( +[^ ]+){5} +RW ' "$work/elf" && what+=("stack not executable") ||
            fail "$name: $(grep -E '^ +GNU_STACK' "$work/elf" || echo 'no GNU_STACK segment: the stack is executable')"
    fi
    if [ "$2" = program ]; then
        if [[ " $hardening " == *" pie "* ]]; then
            grep -qE '^ +Type: +DYN ' "$work/elf" && grep -qE '\(FLAGS_1\) +.*PIE' "$work/elf" && what+=(PIE) ||
                fail "$name is not position-independent"
        fi
        if [[ " $hardening " == *" fortify "* ]]; then
            chk=$(grep -oE ' UND __[a-z0-9_]+_chk(@| |$)' "$work/elf" | sed 's/ UND //; s/[@ ]$//' | sort -u | paste -sd' ')
            [ -n "$chk" ] && what+=("fortified: $chk") || fail "$name calls no fortified function"
        fi
    fi
    path=$(grep -E '\((RPATH|RUNPATH)\)' "$work/elf")
    [ -z "$path" ] || fail "$name has a run path: $path"
    echo "$name: $(printf '%s, ' "${what[@]}" | sed 's/, $//')"
}
hardened "$library" library
hardened "$work/root/usr/bin/hash-more" program

# The library built from the source package alone is still what it was:
# one export, nothing needed, and the identification line that a build in
# the git tree gives, in a section that is not loaded, in both libraries.
# The symbols file lists what the library exports, each since the release
# that debian/libcur-hash1.symbols names for it (later releases keep it).
"${tools}nm" -D --defined-only "$library" | awk -v committed="$source_dir/debian/libcur-hash1.symbols" '
    BEGIN { while ((getline line <committed) > 0) if (split(line, f, " ") == 2 && line ~ /^ /) since[f[1]] = f[2] }
    { name = $3 "@Base"; print name, (name in since ? since[name] : "(not in the committed symbols file)") }' |
    sort >"$work/exports"
awk '/^ / { print $1, $2 }' "$work/control/symbols" | sort >"$work/listed"
diff "$work/exports" "$work/listed" >"$work/diff" ||
    fail "the symbols file lists (>) other symbols than the library exports (<): $(cat "$work/diff")"
for check in exports needed ident; do
    bash "$source_dir/tests/elf_interface.sh" "$check" "${tools}readelf" "$library" \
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
    # And dpkg, which refuses to unpack a Multi-Arch: same package whose
    # shared files differ from another architecture's, unpacks both
    # architectures' library packages and one hash-more side by side into a
    # scratch root (as root: it gives the files their owners).
    if [ "$(id -u)" = 0 ]; then
        coinstall=$work/coinstall theirs_arch=$(dpkg-deb -f "$(ls "$other"/libcur-hash1_*.deb)" Architecture)
        mkdir -p "$coinstall/var/lib/dpkg/info" "$coinstall/var/lib/dpkg/updates" "$coinstall/var/lib/dpkg/triggers"
        : >"$coinstall/var/lib/dpkg/status"
        for arch in "$architecture" "$theirs_arch"; do
            [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --root="$coinstall" --add-architecture "$arch"
        done
        if dpkg --root="$coinstall" --force-script-chrootless --unpack "$runtime" "$dev" "$runtime_dbg" "$tool" \
            "$other"/libcur-hash1_*.deb "$other"/libcur-hash-dev_*.deb "$other"/libcur-hash1-dbgsym_*.deb \
            >"$work/coinstall.log" 2>&1; then
            echo "dpkg unpacks side by side:" $(dpkg-query --admindir="$coinstall/var/lib/dpkg" -W -f '${binary:Package} ')
        else
            cat "$work/coinstall.log"
            fail "dpkg does not unpack the packages of $architecture and $theirs_arch side by side"
        fi
    else
        echo "not root: dpkg is not asked to unpack both architectures side by side"
    fi
fi

if [ -z "$tools" ]; then
    # Use the unpacked packages as a user of them would.
    cc=cc cxx=c++ toolchain= emulator=()
    LD_LIBRARY_PATH=$work/root/$multiarch expect_output "the packaged hash-more" '00006783 "abc"' \
        "$work/root/usr/bin/hash-more" --string abc
    check_consumers "$source_dir" "$work/root/usr" "$work/root/$multiarch"
fi

[ "$failures" = 0 ]
