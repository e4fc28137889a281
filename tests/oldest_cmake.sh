#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The oldest CMake the build asks for: in a Debian 11 (bullseye) chroot made
# with mmdebstrap, with that release's own CMake (3.18) and GCC (10), the
# source tree configures, builds and passes its host tests. The proofs are
# left out: they check the machine code, not the build, and take long; tests
# whose tools the chroot lacks (Meson, clang, cross compilers) skip
# themselves. The chroot is kept in ROOT for the next run. Skipped when not
# root, or when the Debian mirror (CUR_HASH_DEBIAN_MIRROR, or the one this
# machine's apt uses) cannot be reached.
# Usage: oldest_cmake.sh SOURCE_DIR ROOT
set -u
source_dir=$1 root=$2
. "$(dirname "$0")/check.sh"

[ "$(id -u)" = 0 ] || { echo "skipped: mmdebstrap makes the chroot, and chroot enters it, as root"; exit 77; }
command -v mmdebstrap >/dev/null || { fail "mmdebstrap is not installed"; exit 1; }
. "$(dirname "$0")/debian_mirror.sh"
[ -n "$mirror" ] || { echo "skipped: no Debian mirror in /etc/apt, nor CUR_HASH_DEBIAN_MIRROR"; exit 77; }
packages=cmake,make,g++,googletest,ninja-build,git,pkg-config,groff-base,man-db,mandoc,locales,file,binutils

# A chroot made before with the same packages is taken again.
if [ "$(cat "$root/etc/cur_hash-packages" 2>/dev/null)" != "$packages" ]; then
    host=${mirror#*://}
    host=${host%%/*}
    timeout 20 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null ||
        { echo "skipped: the Debian mirror $host cannot be reached"; exit 77; }
    rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    # In a mount namespace of its own, so that the mounts mmdebstrap makes
    # in the chroot go with it, however it ends.
    if ! unshare --mount mmdebstrap --variant=apt --mode=root --include="$packages" bullseye "$root" "$mirror" \
        >"$work/mmdebstrap.log" 2>&1; then
        tail -n 30 "$work/mmdebstrap.log"
        rm -rf "$root"
        fail "mmdebstrap could not make the bullseye chroot"
        exit 1
    fi
    echo "$packages" >"$root/etc/cur_hash-packages"
fi

# The sources as committed or not, without the builds and git's own files.
rm -rf "$root/src" "$root/build"
mkdir "$root/src"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$root/src" -xf -

# In a mount namespace of its own, with /proc and /dev for the tests.
unshare --mount --fork --pid sh -c '
    mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
    exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI="${CI:-}" sh -c "
        cmake --version | head -n 1 && g++ --version | head -n 1 &&
        cmake -S /src -B /build -G Ninja -DCUR_HASH_WERROR=ON >/build.log 2>&1 &&
        cmake --build /build -j 4 >>/build.log 2>&1 || { tail -n 40 /build.log; exit 1; }
        cd /build && ctest -j 4 -E \"^proof[.]\" --output-on-failure"' sh "$root" 2>&1 | tee "$work/run.log"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "the build or its tests failed under bullseye's CMake (exit $status)"
[ "$failures" = 0 ]
