#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds the corpus that proof.corpus proves: libcur_hash.so as newer
# compilers than the suite's make it, each built by the project's own CMake
# build (Release, its own flags, no builder flags) in a clean chroot of
# Debian's unstable made with mmdebstrap, from a `git archive` of HEAD.
# Each entry NAME gets NAME/libcur_hash.so, as built, and NAME/BUILD.txt:
# the source commit, the compiler's version line and package, and the exact
# commands. Run as root; the chroot is made anew in ROOT, and with ENTRY
# names only those are built.
# Usage: make.sh ROOT [ENTRY...]
set -eu
corpus=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$corpus/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 ROOT [ENTRY...]" >&2; exit 2; }
root=$1
shift
[ -n "$root" ] && [ "$(realpath -m "$root")" != / ] || { echo "$0: ROOT must be a folder of its own, not /" >&2; exit 2; }
. "$corpus/../debian_mirror.sh"
[ -n "$mirror" ] || { echo "$0: no Debian mirror in /etc/apt: set CUR_HASH_DEBIAN_MIRROR" >&2; exit 2; }
packages=cmake,ninja-build,file,g++-16,g++-powerpc-linux-gnu,gcc-powerpc-linux-gnu,clang-23

# NAME, the package of its compiler, the environment of CMake's first run,
# and its options. clang finds the powerpc sysroot and linker of the GCC
# cross toolchain.
entries=(
    "gcc-16-amd64|g++-16|CC=gcc-16 CXX=g++-16|"
    "gcc-16-powerpc|g++-16-powerpc-linux-gnu||-DCMAKE_TOOLCHAIN_FILE=/src/cmake/toolchains/powerpc-linux-gnu.cmake"
    "clang-23-amd64|clang-23|CC=clang-23 CXX=clang++-23|"
    "clang-23-powerpc|clang-23|CC=clang-23 CXX=clang++-23|-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=powerpc -DCMAKE_C_COMPILER_TARGET=powerpc-linux-gnu -DCMAKE_CXX_COMPILER_TARGET=powerpc-linux-gnu"
)

# The mirror may serve a snapshot whose Release file has expired.
mm=(mmdebstrap --variant=buildd --mode=root --aptopt='Acquire::Check-Valid-Until "false"' --include="$packages" unstable)
rm -rf "$root"
"${mm[@]}" "$root" "$mirror" >"$root.mmdebstrap.log" 2>&1 || { tail -n 30 "$root.mmdebstrap.log"; exit 1; }
rm -f "$root.mmdebstrap.log"
chroot_command="mmdebstrap --variant=buildd --mode=root --aptopt='Acquire::Check-Valid-Until \"false\"' --include=$packages unstable ROOT MIRROR"

commit=$(git -C "$source_dir" rev-parse HEAD)
git -C "$source_dir" archive --format=tar --prefix=src/ HEAD | tar -C "$root" -xf -
made=$(date -u +%Y-%m-%d)

for entry in "${entries[@]}"; do
    IFS='|' read -r name package environment options <<<"$entry"
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF "$name"; then
        continue
    fi
    configure="${environment:+env $environment }cmake -S /src -B /build/$name -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUR_HASH_BUILD_TESTS=OFF -DCUR_HASH_BUILD_TOOL=OFF -DCUR_HASH_BUILD_BENCH=OFF${options:+ $options}"
    build="cmake --build /build/$name -j 4 --target cur_hash"
    rm -rf "$root/build/$name"
    unshare --mount --fork --pid sh -c '
        mount -t proc proc "$1/proc" &&
        exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 sh -c "$2 && $3"' \
        sh "$root" "$configure" "$build" >"$root/build-$name.log" 2>&1 ||
        { tail -n 30 "$root/build-$name.log"; echo "$name: the build failed" >&2; exit 1; }
    binutils=binutils
    case $name in *-powerpc) binutils=binutils-powerpc-linux-gnu ;; esac
    compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$root/build/$name"/CMakeFiles/*/CMakeCXXCompiler.cmake)
    version=$(chroot "$root" "$compiler" --version | head -n 1)
    [ -n "$version" ] || { echo "$name: no version line from the compiler ($compiler)" >&2; exit 1; }
    mkdir -p "$corpus/$name"
    library=$(cd "$root/build/$name/lib" && ls libcur_hash.so.1.*)
    cp "$root/build/$name/lib/$library" "$corpus/$name/libcur_hash.so"
    cat >"$corpus/$name/BUILD.txt" <<EOF
Source: git archive of commit $commit
Chroot: Debian unstable, made on $made with
  $chroot_command
Compiler: $version
Compiler package: $(chroot "$root" dpkg-query -W -f '${Package} ${Version}' "$package")
Binutils: $(chroot "$root" dpkg-query -W -f '${Package} ${Version}' "$binutils")
CMake: $(chroot "$root" cmake --version | head -n 1)
Commands, in the chroot, with the source archive unpacked in /src:
  $configure
  $build
Library: lib/$library of the build, $(chroot "$root" file -b "/build/$name/lib/$library" | cut -d, -f1-2)
SHA-256: $(sha256sum "$corpus/$name/libcur_hash.so" | cut -d' ' -f1)
EOF
    echo "$name: $version"
done
