#!/usr/bin/env bash
# Makes the Debian package from the build and checks what it holds.
# Usage: package_contents.sh BUILD_DIR READELF LIBRARY
set -u
build=$1 readelf=$2 library=$3
. "$(dirname "$0")/check.sh"

# The Debian architecture that the built library is for, read from its ELF
# header rather than from the build's settings, which the package came from.
architecture=$("$readelf" -h "$library" | awk -F: '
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
[ -n "$architecture" ] || { fail "no Debian architecture known for $library"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no package made"; exit 1; }
echo "$(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = cur-hash ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "architecture $(dpkg-deb -f "$deb" Architecture), expected $architecture"
dpkg-deb -f "$deb" Depends | grep -qE '^libc6 \(>= 2\.[0-9]+\)$' || fail "depends: $(dpkg-deb -f "$deb" Depends)"

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for file in ./usr/include/cur_hash.h ./usr/lib/libcur_hash.so.1.0.0 ./usr/lib/libcur_hash.so.1 \
    ./usr/lib/libcur_hash.so ./usr/lib/libcur_hash.a ./usr/bin/hash-more \
    ./usr/lib/cmake/cur_hash/cur_hashConfig.cmake ./usr/lib/cmake/cur_hash/cur_hashConfigVersion.cmake \
    ./usr/lib/cmake/cur_hash/cur_hashTargets.cmake ./usr/lib/pkgconfig/cur_hash.pc; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done

# The packaged library keeps its identification line.
dpkg-deb -x "$deb" "$work/root"
grep -qa '\$Id: cur_hash.cpp ' "$work/root/usr/lib/libcur_hash.so.1.0.0" ||
    fail "the packaged library lost its \$Id\$ line"

[ "$failures" = 0 ]
