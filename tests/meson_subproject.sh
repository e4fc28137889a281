#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Meson project takes cur_hash in with cmake.subproject() from the release
# tarball unpacked in its subprojects/: the library builds with the release's
# identification line, a program linked with it runs, and nothing else of
# cur_hash's is built or installed. Asked for shared libraries, the program
# linked with the shared one runs and its link has none of the library's
# own options. A C-only project cross-building for PowerPC stops with a
# message that says how to enable C++, and builds once it does (where the
# cross compilers are installed). Skipped without Meson and Ninja.
# Usage: meson_subproject.sh SOURCE_DIR READELF
set -u
source_dir=$1 readelf=$2
command -v meson >/dev/null && command -v ninja >/dev/null || { echo "no meson or ninja: skipped"; exit 77; }
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/consumers.sh"

# The sources committed into a scratch repository, and released from there.
repo=$work/repo
scratch_repo "$source_dir" "$repo" committer
want="\$Id: cur_hash.cpp $(git -C "$repo" rev-parse HEAD | cut -c1-7) 2026-01-02T02:04:05Z committer Exp \$"
bash "$repo/scripts/dist.sh" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; fail "dist.sh failed"; exit 1; }

app=$work/app
mkdir -p "$app/subprojects"
tar -xzf "$work"/dist/cur_hash-*.tar.gz -C "$app/subprojects"
mv "$app"/subprojects/cur_hash-* "$app/subprojects/cur_hash"
cp "$source_dir/tests/consumer/consumer.c" "$source_dir/tests/consumer/cases.h" "$app/"
cat >"$app/meson.build" <<'MESON'
project('app', 'c')
cur_hash = import('cmake').subproject('cur_hash')
executable('app', 'consumer.c', dependencies: cur_hash.dependency('cur_hash_static'), install: true)
MESON
if (cd "$app" && meson setup build --prefix "$work/prefix" && ninja -C build) >"$work/meson.log" 2>&1; then
    got=$("$app/build/app") || fail "the Meson program fails"
    [ "$got" = "$consumer_output" ] || fail "the Meson program printed '$got'"
    echo "the Meson program prints: $got"
    library=$(find "$app/build/subprojects/cur_hash" -name '*.a' -path '*cur_hash_static*' | head -n 1)
    line=$("$readelf" -p .comment "$library" | grep -oE '[$]Id: [^$]*[$]' | sort -u)
    echo "the library's line: $line"
    [ "$line" = "$want" ] || fail "the library's line is '$line', expected '$want'"
    built=$(cd "$app/build/subprojects/cur_hash" && find . -name __CMake_build -prune -o -type f \
        \( -perm -u+x -o -name '*.a' -o -name '*.so*' \) -print | sed 's|.*/||' | sort | paste -sd' ')
    echo "cur_hash built: $built"
    [ "$built" = libcur_hash_static.a ] || fail "cur_hash built: $built"
    (cd "$app" && meson install -C build) >>"$work/meson.log" 2>&1 || fail "meson install failed"
    installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort | paste -sd' ')
    echo "the install: $installed"
    [ "$installed" = bin/app ] || fail "the install holds $installed"
else
    cat "$work/meson.log"
    fail "the Meson project did not build"
fi

# project NAME MESON-BUILD: a Meson project in $work/NAME with the release
# unpacked in its subprojects/ and the consumer's sources.
project() {
    local dir=$work/$1
    mkdir -p "$dir/subprojects"
    cp -a "$app/subprojects/cur_hash" "$dir/subprojects/"
    cp "$source_dir/tests/consumer/consumer.c" "$source_dir/tests/consumer/cases.h" "$dir/"
    printf '%s\n' "$2" >"$dir/meson.build"
}

project shared "project('app', 'c')
options = import('cmake').subproject_options()
options.add_cmake_defines({'BUILD_SHARED_LIBS': true})
cur_hash = import('cmake').subproject('cur_hash', options: options)
executable('app', 'consumer.c', dependencies: cur_hash.dependency('cur_hash'))"
if (cd "$work/shared" && meson setup build && ninja -C build) >"$work/shared.log" 2>&1; then
    got=$("$work/shared/build/app" 2>&1) || fail "shared: the Meson program exits $?: $got"
    [ "$got" = "$consumer_output" ] || fail "shared: the Meson program printed '$got'"
    library=$(find "$work/shared/build/subprojects/cur_hash" -name 'libcur_hash.so*' -type f | head -n 1)
    "$readelf" -d -W "$work/shared/build/app" | grep -qE '\(NEEDED\).*\[libcur_hash\.so' ||
        fail "shared: the program does not need the shared library"
    # Instrumentation in the builder's flags (coverage) may export its
    # runtime's symbols: a probe library linked alike shows which.
    defined() {
        "$readelf" --dyn-syms -W "$1" |
            awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $8 != "" { sub(/@.*/, "", $8); print $8 }'
    }
    echo 'int probe(int x) { return x + 1; }' >"$work/probe.c"
    # shellcheck disable=SC2086
    (cd "$work" && cc ${CFLAGS:-} -fPIC -shared probe.c ${LDFLAGS:-} -o libprobe.so) ||
        fail "shared: no probe library links with the builder's flags"
    exports=$(defined "$library" | paste -sd' ')
    extra=$(defined "$library" | grep -vxF __hash_more | grep -vxFf <(defined "$work/libprobe.so") | paste -sd' ')
    [ -z "$extra" ] && defined "$library" | grep -qxF __hash_more || fail "shared: the library exports $exports"
    link=$(awk '/^build app:/ { found = 1 } found && /LINK_ARGS/ { print; exit }' "$work/shared/build/build.ninja")
    for option in -nostartfiles --version-script -z,defs -z,text; do
        case $link in *"$option"*) fail "shared: the program is linked with the library's $option" ;; esac
    done
    echo "shared: the Meson program prints: $got; the library exports $exports; its soname is" \
        "$("$readelf" -d -W "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
else
    cat "$work/shared.log"
    fail "shared: the Meson project did not build"
fi

# cmake/README.md's cross recipe: a C project for 32-bit PowerPC, without the
# builder's flags, which are for the host's compilers.
unset CFLAGS CXXFLAGS LDFLAGS
if command -v powerpc-linux-gnu-gcc >/dev/null && command -v powerpc-linux-gnu-g++ >/dev/null; then
    cat >"$work/powerpc.ini" <<'CROSS'
[binaries]
c = 'powerpc-linux-gnu-gcc'
cpp = 'powerpc-linux-gnu-g++'
ar = 'powerpc-linux-gnu-ar'
strip = 'powerpc-linux-gnu-strip'

[host_machine]
system = 'linux'
cpu_family = 'ppc'
cpu = 'ppc'
endian = 'big'
CROSS
    recipe="cur_hash = import('cmake').subproject('cur_hash')
executable('app', 'consumer.c', dependencies: cur_hash.dependency('cur_hash_static'))"
    project c-only "project('app', 'c')
$recipe"
    if (cd "$work/c-only" && meson setup build --cross-file "$work/powerpc.ini") >"$work/c-only.log" 2>&1; then
        fail "a C-only project cross-building configured with the build machine's C++ compiler"
    elif tr '\n' ' ' <"$work/c-only.log" | tr -s ' ' | grep -qF "add_languages('cpp', native: false)"; then
        echo "a C-only cross project: $(tr '\n' ' ' <"$work/c-only.log" | tr -s ' ' |
            grep -oE 'cur_hash needs a C\+\+ compiler for the target: [^.]*\.')"
    else
        cat "$work/c-only.log"
        fail "a C-only cross project failed without naming add_languages('cpp', native: false)"
    fi
    project with-cpp "project('app', 'c')
add_languages('cpp', native: false)
$recipe"
    if (cd "$work/with-cpp" && meson setup build --cross-file "$work/powerpc.ini" && ninja -C build) \
        >"$work/with-cpp.log" 2>&1; then
        machine=$("$readelf" -h "$work/with-cpp/build/app" | sed -n 's/^ *Machine: *//p')
        echo "with add_languages('cpp', native: false): app is built for $machine"
        [ "$machine" = PowerPC ] || fail "the cross-built program is for $machine"
        if command -v qemu-ppc >/dev/null; then
            got=$(qemu-ppc -L /usr/powerpc-linux-gnu "$work/with-cpp/build/app" 2>&1) ||
                fail "the cross-built program exits $?: $got"
            [ "$got" = "$consumer_output" ] || fail "the cross-built program printed '$got'"
            echo "under qemu-ppc it prints: $got"
        fi
    else
        cat "$work/with-cpp.log"
        fail "the C project with add_languages('cpp', native: false) did not cross-build"
    fi
else
    echo "no PowerPC cross compilers: the cross recipe is not tried"
fi

[ "$failures" = 0 ]
