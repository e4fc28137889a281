#!/usr/bin/env bash
# Makes the Debian package from the build and checks what it holds.
# Usage: package_contents.sh BUILD_DIR ARCHITECTURE
set -u
build=$1 architecture=$2
. "$(dirname "$0")/check.sh"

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
