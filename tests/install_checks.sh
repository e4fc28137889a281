#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of cur_hash as other projects take it in, one CHECK a run:
#   components  each install component installs its own files and no other,
#               and together they are the whole install
#   consumer    a program built against the installed tree and against the
#               build tree, through find_package and pkg-config, runs
#   header      the installed header compiles at every C and C++ level
#   parallel    installs to several prefixes at once each get a whole
#               pkg-config file that names their own prefix
#   sysroot     staged with DESTDIR under a root, pkg-config with
#               PKG_CONFIG_SYSROOT_DIR gives the root's paths, once
#   absolute    absolute install folders (bin, lib, man) install there, and
#               the installed tool's run path leads from its folder to the
#               library's; the tool needs the C++ runtime, unless built with
#               CUR_HASH_STATIC_CXX_RUNTIME=ON; the pkg-config file names the
#               absolute lib folder as it is
#   package     the installed package as consumers read it: find_package's
#               version rule, the pkg-config file's version, what the
#               installed tool needs, and cmake --install --strip
#   static-pie  a build of the static library alone puts no run path in the
#               tool, which runs linked with -static-pie (skipped, after the
#               run path check, where the compiler links no static-pie C++
#               program)
#   subproject  a parent project takes cur_hash in with add_subdirectory()
#               and FetchContent: its cache, default build and install are
#               its own, its installed programs run, shared or static, and
#               a library it exports with install(EXPORT) serves another
#               project
# CC and CXX are commands, which may have arguments; programs built here
# take the builder's CFLAGS, CXXFLAGS and LDFLAGS, as the build did.
# Usage: install_checks.sh CHECK BUILD_DIR CONFIG SOURCE_DIR LIBDIR VERSION CC CXX
#                          TOOLCHAIN_FILE [EMULATOR...]
set -u
check=$1 build=$2 config=$3 source=$4 libdir=$5 version=$6 cc=$7 cxx=$8 toolchain=$9
shift 9
emulator=("$@")
. "$(dirname "$0")/check.sh"
. "$(dirname "$0")/consumers.sh"

# install PREFIX [COMPONENT]: installs the build, or one component of it,
# its log beside PREFIX, so that installs can run at once.
install() {
    local args=(--prefix "$1")
    [ -z "$config" ] || args+=(--config "$config")
    [ $# -lt 2 ] || args+=(--component "$2")
    cmake --install "$build" "${args[@]}" >"$1.log" 2>&1 || { cat "$1.log"; return 1; }
}

# files PREFIX: the files and links under PREFIX, one a line, sorted, the
# per-configuration targets file under one name.
files() {
    (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||; s|cur_hashTargets-[a-z]*\.cmake$|cur_hashTargets-CONFIG.cmake|' |
        sort)
}

# same WHAT WANT-FILE GOT-FILE
same() {
    diff "$2" "$3" >"$work/diff" || fail "$1 differs from what is expected (< expected, > installed):
$(cat "$work/diff")"
}

# configure_args: what every configure of another project here passes.
configure_args() {
    args=()
    [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
}

# tool_build DIR CMAKE-ARGS...: configures and builds cur_hash's libraries
# and tool in DIR (again, if it is there), logged in DIR.log.
tool_build() {
    local dir=$1
    shift
    configure_args
    cmake -S "$source" -B "$dir" -DCUR_HASH_BUILD_TESTS=OFF -DCUR_HASH_BUILD_BENCH=OFF "${args[@]}" "$@" \
        >>"$dir.log" 2>&1 && cmake --build "$dir" >>"$dir.log" 2>&1 && return 0
    cat "$dir.log"
    return 1
}

# run_path FILE: the file's RPATH and RUNPATH entries, or nothing.
run_path() {
    LC_ALL=C readelf -d -W "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*: \[\(.*\)\]$/\2/p'
}

# needs_cxx_runtime FILE: whether FILE needs a shared C++ runtime.
needs_cxx_runtime() {
    LC_ALL=C readelf -d -W "$1" | grep -qE '\(NEEDED\).*\[lib(stdc|c)\+\+\.so'
}

# needed FILE: the file's NEEDED entries, one a line, sorted.
needed() {
    LC_ALL=C readelf -d -W "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort
}

# The shared library's file name and SONAME, from the version.
major=${version%%.*}
real_name=libcur_hash.so.$version
soname=libcur_hash.so.$major

# check_needed WHAT TOOL STATIC_RUNTIME LINKING: the installed TOOL needs
# the library's SONAME if LINKING is shared, and otherwise only what a C++
# program needs that is built with the same compiler, flags and choice of
# C++ runtime (STATIC_RUNTIME ON: linked in, so no shared C++ runtime at
# all); the builder's flags may bring runtimes of their own.
check_needed() {
    local what=$1 tool=$2 static_runtime=$3 linking=$4 extra=() unexpected
    printf '%s\n' '#include <string>' 'int main(int argc, char **) { return std::string(argc, 0).size() - 1; }' \
        >"$work/needed-probe.cpp"
    [ "$static_runtime" != ON ] || extra=(-static-libstdc++ -static-libgcc)
    # shellcheck disable=SC2086
    if ! $cxx ${CXXFLAGS:-} "$work/needed-probe.cpp" ${LDFLAGS:-} "${extra[@]}" -o "$work/needed-probe" \
        >"$work/needed-probe.log" 2>&1; then
        cat "$work/needed-probe.log"
        fail "$what: the C++ probe does not link"
        return
    fi
    # With the shared C++ runtime its unwinder, libgcc_s, comes too where
    # the tool unwinds, which the probe need not.
    { needed "$work/needed-probe"; [ "$linking" != shared ] || echo "$soname"
      [ "$static_runtime" = ON ] || needed "$tool" | grep '^libgcc_s\.so\.'; } | sort -u >"$work/needed-allowed"
    needed "$tool" >"$work/needed-got"
    echo "$what needs: $(paste -sd' ' "$work/needed-got") (CUR_HASH_STATIC_CXX_RUNTIME=$static_runtime)"
    unexpected=$(comm -13 "$work/needed-allowed" "$work/needed-got" | paste -sd' ')
    [ -z "$unexpected" ] || fail "$what needs $unexpected, which a C++ program built alike does not"
    if [ "$static_runtime" = ON ] && needs_cxx_runtime "$tool"; then
        fail "$what needs the shared C++ runtime, with CUR_HASH_STATIC_CXX_RUNTIME=ON"
    fi
    if [ "$linking" = shared ] && ! grep -qxF "$soname" "$work/needed-got"; then
        fail "$what does not need $soname, the shared library it was linked with"
    fi
}

case $check in
absolute)
    # All three absolute, and the prefix given at install time elsewhere.
    abs=$work/abs
    if tool_build "$work/all-absolute" -DCMAKE_INSTALL_BINDIR="$abs/tools/bin" \
        -DCMAKE_INSTALL_LIBDIR="$abs/lib64" -DCMAKE_INSTALL_MANDIR="$abs/man"; then
        cmake --install "$work/all-absolute" --prefix "$work/unused" >"$work/install.log" 2>&1 ||
            { cat "$work/install.log"; fail "absolute folders: installing"; }
        for file in tools/bin/hash-more "lib64/$soname" lib64/pkgconfig/cur_hash.pc \
            man/man1/hash-more.1 man/man3/__hash_more.3; do
            [ -e "$abs/$file" ] || fail "absolute folders: no $file installed"
        done
        got=$(run_path "$abs/tools/bin/hash-more")
        echo "absolute bin and lib folders: the tool's run path is [$got]"
        [ "$got" = '$ORIGIN/../../lib64' ] || fail "absolute folders: the tool's run path is [$got]"
        expect_output "absolute folders: the installed tool" '00006783 "abc"' "$abs/tools/bin/hash-more" --string abc
        installed=$(files "$work/unused" | paste -sd' ')
        [ "$installed" = include/cur_hash.h ] || fail "absolute folders: the prefix holds $installed"
        needs_cxx_runtime "$abs/tools/bin/hash-more" || fail "by default, the tool does not need the C++ runtime"
        # The pkg-config file names the absolute lib folder as it is, and
        # the include folder under the prefix given at install time.
        pc=$abs/lib64/pkgconfig/cur_hash.pc
        for line in "prefix=$work/unused" "libdir=$abs/lib64" 'includedir=${prefix}/include'; do
            grep -qxF "$line" "$pc" || fail "absolute folders: cur_hash.pc has no line $line: $(grep -E '^(prefix|libdir|includedir)=' "$pc" | paste -sd' ')"
        done
        got=$(PKG_CONFIG_LIBDIR=$abs/lib64/pkgconfig PKG_CONFIG_PATH='' PKG_CONFIG_SYSROOT_DIR='' \
            PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --libs cur_hash)
        echo "absolute lib folder: pkg-config --libs cur_hash: ${got//$work/<work>}"
        [ "$(echo $got)" = "-L$abs/lib64 -lcur_hash" ] || fail "absolute folders: pkg-config --libs gives '$got'"
    else
        fail "absolute folders: the build failed"
    fi
    # An absolute lib folder beside a bin folder under the prefix, which is
    # given at install time and is longer than the configured one.
    rm -rf "$abs"
    if tool_build "$work/all-absolute" -DCMAKE_INSTALL_BINDIR=bin -DCMAKE_INSTALL_LIBDIR="$abs/lib64" \
        -DCMAKE_INSTALL_MANDIR=share/man -DCUR_HASH_STATIC_CXX_RUNTIME=ON; then
        prefix=$work/a/prefix/given/when/installing
        cmake --install "$work/all-absolute" --prefix "$prefix" >"$work/install.log" 2>&1 ||
            { cat "$work/install.log"; fail "an absolute lib folder: installing"; }
        [ -e "$prefix/share/man/man1/hash-more.1" ] || fail "an absolute lib folder: no manual page installed"
        got=$(run_path "$prefix/bin/hash-more")
        echo "an absolute lib folder, bin under the prefix: the tool's run path is [$got]"
        [ "$got" = '$ORIGIN/../../../../../../abs/lib64' ] ||
            fail "an absolute lib folder: the tool's run path is [$got]"
        expect_output "an absolute lib folder: the installed tool" '00006783 "abc"' "$prefix/bin/hash-more" --string abc
        ! needs_cxx_runtime "$prefix/bin/hash-more" ||
            fail "with CUR_HASH_STATIC_CXX_RUNTIME=ON, the tool needs the C++ runtime"
        check_needed "the installed tool" "$prefix/bin/hash-more" ON shared
    else
        fail "an absolute lib folder: the build failed"
    fi
    ;;
static-pie)
    # Whether this compiler links and runs a static-pie C++ program.
    printf '%s\n' '#include <string>' 'int main(int argc, char **) { return std::string(argc, 0).size() - 1; }' \
        >"$work/probe.cpp"
    static_pie=no
    # shellcheck disable=SC2086
    if $cxx ${CXXFLAGS:-} -fPIE -static-pie "$work/probe.cpp" ${LDFLAGS:-} -o "$work/probe" >"$work/probe.log" 2>&1 &&
        "${emulator[@]}" "$work/probe" >>"$work/probe.log" 2>&1; then
        static_pie=yes
        flags=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_EXE_LINKER_FLAGS=-static-pie)
    else
        echo "this compiler links or runs no static-pie C++ program: $(head -n 3 "$work/probe.log" | paste -sd' ')"
        flags=()
    fi
    dir=$work/static-only
    if tool_build "$dir" -DBUILD_SHARED_LIBS=OFF "${flags[@]}"; then
        cmake --install "$dir" --prefix "$work/static-prefix" --component Tool >"$work/install.log" 2>&1 ||
            { cat "$work/install.log"; fail "static only: installing the tool"; }
        for tool in "$dir/tools/hash-more" "$work/static-prefix/bin/hash-more"; do
            got=$(run_path "$tool")
            [ -z "$got" ] || fail "static only: ${tool#"$work"/} has the run path [$got]"
        done
        if [ "$static_pie" = yes ]; then
            LC_ALL=C readelf -l -W "$dir/tools/hash-more" | grep -q 'INTERP' &&
                fail "static-pie: the tool asks for a program interpreter"
            LC_ALL=C readelf -h "$dir/tools/hash-more" | grep -q 'Type:.*DYN' ||
                fail "static-pie: the tool is not position-independent"
            expect_output "static-pie: the tool" '00006783 "abc"' "$dir/tools/hash-more" --string abc
            expect_output "static-pie: the installed tool" '00006783 "abc"' "$work/static-prefix/bin/hash-more" --string abc
            echo "static-pie: the tool has no run path and runs"
        else
            expect_output "static only: the tool" '00006783 "abc"' "$dir/tools/hash-more" --string abc
            echo "static only: the tool has no run path and runs; static-pie skipped"
        fi
    else
        fail "static only: the build failed"
    fi
    [ "$failures" = 0 ] && [ "$static_pie" = no ] && exit 77
    ;;
package)
    prefix=$work/prefix
    install "$prefix" || fail "installing"
    IFS=. read -r minor patch <<<"${version#*.}"
    # find_package's version rule: the same major version, no older than
    # the one asked for. A consumer asking for an older major version, or a
    # newer release, does not get this one.
    mkdir "$work/version-probe"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.18)' 'project(version_probe LANGUAGES NONE)' \
        'find_package(cur_hash ${WANT} QUIET)' 'message(STATUS "found=${cur_hash_FOUND}")' \
        >"$work/version-probe/CMakeLists.txt"
    rows=("$major.$minor found" "$major found" "$version found" "$major.$minor.$((patch + 1)) not"
          "$major.$((minor + 1)) not" "$((major + 1)) not")
    [ "$major" = 0 ] || rows+=("$((major - 1)).99 not")
    for row in "${rows[@]}"; do
        want=${row##* } request=${row% *}
        rm -rf "$work/version-probe/build"
        got=not
        cmake -S "$work/version-probe" -B "$work/version-probe/build" -DWANT="$request" \
            -Dcur_hash_DIR="$prefix/$libdir/cmake/cur_hash" >"$work/version-probe.log" 2>&1 ||
            { cat "$work/version-probe.log"; fail "find_package(cur_hash $request): the probe did not configure"; }
        grep -q 'found=1' "$work/version-probe.log" && got=found
        echo "find_package(cur_hash $request) with $version installed: $got"
        [ "$got" = "$want" ] || fail "find_package(cur_hash $request) with $version installed: $got, expected $want"
    done
    # The pkg-config file's version is the project's.
    pc=$prefix/$libdir/pkgconfig/cur_hash.pc
    grep -qxF "Version: $version" "$pc" || fail "cur_hash.pc says $(grep '^Version:' "$pc"), expected $version"
    got=$(PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig PKG_CONFIG_PATH='' PKG_CONFIG_SYSROOT_DIR='' \
        pkg-config --modversion cur_hash)
    echo "pkg-config --modversion cur_hash: $got"
    [ "$got" = "$version" ] || fail "pkg-config --modversion cur_hash gives '$got', expected $version"
    # The installed tool needs the shared library (where it is built) and
    # what any C++ program built alike needs, no more.
    static_runtime=$(sed -n 's/^CUR_HASH_STATIC_CXX_RUNTIME:BOOL=//p' "$build/CMakeCache.txt")
    case $static_runtime in ON | on | TRUE | true | 1 | YES | yes) static_runtime=ON ;; *) static_runtime=OFF ;; esac
    linking=static
    [ ! -e "$prefix/$libdir/$soname" ] || linking=shared
    check_needed "the installed tool" "$prefix/bin/hash-more" "$static_runtime" "$linking"
    # --strip leaves neither program nor library a symbol table; the
    # library keeps its exported routine and its identification line, and
    # the tool still runs.
    stripped=$work/stripped
    cmake --install "$build" --prefix "$stripped" --strip ${config:+--config "$config"} >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "cmake --install --strip"; }
    files=(bin/hash-more)
    [ "$linking" = static ] || files+=("$libdir/$real_name")
    for file in "${files[@]}"; do
        if LC_ALL=C readelf -S -W "$prefix/$file" | grep -qF ' .symtab '; then
            LC_ALL=C readelf -S -W "$stripped/$file" | grep -qF ' .symtab ' && fail "--strip: $file keeps its symbol table"
        else
            echo "--strip: $file has no symbol table even when installed without it"
        fi
    done
    if [ "$linking" = shared ]; then
        LC_ALL=C nm -D --defined-only "$stripped/$libdir/$real_name" | grep -qE ' T __hash_more$' ||
            fail "--strip: the library no longer exports __hash_more"
        # GNU strip keeps .comment; llvm-strip, which CMake takes beside
        # clang, removes it, and the line with it.
        strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
        if [ -n "$strip" ] && "$strip" --version 2>/dev/null | grep -q '^GNU strip'; then
            LC_ALL=C readelf -p .comment "$stripped/$libdir/$real_name" 2>/dev/null | grep -qF '$Id: cur_hash.cpp ' ||
                fail "--strip: the library lost its identification line to $strip"
        else
            echo "--strip: ${strip:-no strip} is not GNU strip, which alone keeps .comment: the identification line is not looked for"
        fi
    fi
    # A build without an install run path (as the Debian one) finds the
    # library through the loader's path.
    LD_LIBRARY_PATH="$stripped/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        expect_output "the tool installed with --strip" '00006783 "abc"' "$stripped/bin/hash-more" --string abc
    echo "--strip: no symbol table left in ${files[*]}, and the tool runs"
    ;;
components)
    printf '%s\n' "$libdir/$soname" "$libdir/$real_name" >"$work/Runtime"
    printf '%s\n' include/cur_hash.h "$libdir/libcur_hash.so" "$libdir/libcur_hash.a" \
        "$libdir/cmake/cur_hash/cur_hashConfig.cmake" "$libdir/cmake/cur_hash/cur_hashConfigVersion.cmake" \
        "$libdir/cmake/cur_hash/cur_hashTargets.cmake" "$libdir/cmake/cur_hash/cur_hashTargets-CONFIG.cmake" \
        "$libdir/pkgconfig/cur_hash.pc" share/man/man3/__hash_more.3 >"$work/Development"
    printf '%s\n' bin/hash-more share/man/man1/hash-more.1 >"$work/Tool"
    for component in Runtime Development Tool; do
        sort -o "$work/$component" "$work/$component"
        install "$work/$component.prefix" "$component" || { fail "installing $component"; continue; }
        files "$work/$component.prefix" >"$work/$component.got"
        same "the $component component" "$work/$component" "$work/$component.got"
        echo "$component: $(paste -sd' ' "$work/$component.got")"
    done
    install "$work/all" || fail "installing everything"
    files "$work/all" >"$work/all.got"
    sort "$work/Runtime" "$work/Development" "$work/Tool" >"$work/all.want"
    same "the whole install" "$work/all.want" "$work/all.got"
    ;;
consumer)
    prefix=$work/prefix
    install "$prefix" || fail "installing"
    if [ "${CUR_HASH_SKIP_INSTALL_RPATH:-0}" = 1 ]; then
        # Installed without a run path, as Debian's packages are, the tool
        # finds the library only where the loader is told to look.
        LD_LIBRARY_PATH=$prefix/$libdir expect_output "installed hash-more" '00006783 "abc"' \
            "$prefix/bin/hash-more" --string abc
    else
        expect_output "installed hash-more" '00006783 "abc"' "$prefix/bin/hash-more" --string abc
    fi
    check_consumers "$source" "$prefix" "$prefix/$libdir"
    # The build tree is a package too.
    configure_args
    if cmake -S "$source/tests/consumer" -B "$work/from-build" -Dcur_hash_DIR="$build" "${args[@]}" \
        >"$work/from-build.log" 2>&1 && cmake --build "$work/from-build" >>"$work/from-build.log" 2>&1; then
        for program in consumer consumer_static consumer_cxx consumer_cxx_static; do
            expect_output "$program of the build tree" "$consumer_output" "$work/from-build/$program"
        done
    else
        cat "$work/from-build.log"
        fail "the consumer did not build against the build tree"
    fi
    ;;
sysroot)
    # Staged into a target's root as SDKs do (DESTDIR, prefix /usr),
    # pkg-config puts the root once before each path.
    root=$work/sysroot
    DESTDIR=$root install /usr || fail "installing with DESTDIR"
    # pkgconf would also cope with a prefix found from ${pcfiledir}, but not
    # every pkg-config does: the file names /usr itself.
    pc=$root/usr/$libdir/pkgconfig/cur_hash.pc
    grep -qx 'prefix=/usr' "$pc" || fail "the installed cur_hash.pc says $(grep '^prefix=' "$pc")"
    # The system's folders are kept, as pkgconf keeps them under a root and
    # the older pkg-config does only when told to.
    got=$(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/$libdir/pkgconfig PKG_CONFIG_PATH= \
        PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --cflags --libs cur_hash) || fail "pkg-config does not find cur_hash in the root"
    got=$(echo $got)
    echo "pkg-config --cflags --libs cur_hash with PKG_CONFIG_SYSROOT_DIR=<root>: ${got//$root/<root>}"
    want="-I$root/usr/include -L$root/usr/$libdir -lcur_hash"
    [ "$got" = "$want" ] || fail "pkg-config in the root gives '$got', expected '$want'"
    # shellcheck disable=SC2086
    if $cc ${CFLAGS:-} "$source/tests/consumer/consumer.c" $got ${LDFLAGS:-} -Wl,-rpath,"$root/usr/$libdir" \
        -o "$work/consumer" \
        2>"$work/cc.log"; then
        expect_output "a program built with those flags" "$consumer_output" "$work/consumer"
    else
        cat "$work/cc.log"
        fail "a program does not build with those flags"
    fi
    ;;
parallel)
    # Installs to several prefixes at once, as the other checks here run:
    # each prefix gets the pkg-config file written for it, whole.
    for i in 1 2 3 4 5 6 7 8; do
        install "$work/p$i" Development &
    done
    for i in 1 2 3 4 5 6 7 8; do
        wait -n || fail "an install failed"
    done
    for i in 1 2 3 4 5 6 7 8; do
        pc=$work/p$i/$libdir/pkgconfig/cur_hash.pc
        got=$(sed -n 's/^prefix=//p; s/^Version: //p' "$pc" 2>/dev/null | tr '\n' ' ')
        [ "$got" = "$work/p$i $version " ] || fail "p$i: cur_hash.pc gives prefix and version '$got'"
    done
    echo "8 installs at once: each cur_hash.pc names its own prefix and $version"
    ;;
header)
    prefix=$work/prefix
    install "$prefix" Development || fail "installing the Development component"
    IFS=. read -r major minor patch <<<"$version"
    defines=(-DEXPECTED_MAJOR="$major" -DEXPECTED_MINOR="$minor" -DEXPECTED_PATCH="$patch"
             -DEXPECTED_STRING="\"$version\"")
    # level COMPILER LANGUAGE STANDARD: COMPILER is a command and its flags.
    level() {
        local out=$work/levels-$3
        # An older compiler does not know the newest levels.
        # shellcheck disable=SC2086
        if ! $1 -x "$2" -std="$3" -fsyntax-only - </dev/null >/dev/null 2>&1; then
            echo "$3: not known to this compiler"
            return
        fi
        # shellcheck disable=SC2086
        if $1 -x "$2" -std="$3" -pedantic-errors -Wall -Wextra -Werror "${defines[@]}" -I"$prefix/include" \
            "$source/tests/header_levels.c" -x none "$prefix/$libdir/libcur_hash.a" ${LDFLAGS:-} -o "$out" \
            2>"$work/cc.log"; then
            expect_output "the header as $3" 089abaa8 "$out"
            echo "$3: compiles, and its program runs"
        else
            cat "$work/cc.log"
            fail "the header does not compile as $3"
        fi
    }
    for standard in c89 c99 c11 c17 c2x; do level "$cc ${CFLAGS:-}" c "$standard"; done
    for standard in c++98 c++03 c++11 c++14 c++17 c++20 c++2b; do level "$cxx ${CXXFLAGS:-}" c++ "$standard"; done
    ;;
subproject)
    # The release tarball is what FetchContent usually gets; a tar of the
    # work tree stands for it, so that what is tested is what is here.
    tar -C "$source" --exclude=./build --exclude=./.git -czf "$work/cur_hash.tar.gz" .
    # parent NAME HOW SOURCE CMAKE-ARGS...: configures and builds the parent
    # project in $work/NAME, and installs it into $work/NAME.prefix.
    parent() {
        local name=$1 how=$2 from=$3
        shift 3
        configure_args
        if cmake -S "$source/tests/subproject" -B "$work/$name" -DHOW="$how" -DCUR_HASH_SOURCE="$from" \
            -DCMAKE_INSTALL_LIBDIR="$libdir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${args[@]}" "$@" \
            >"$work/$name.log" 2>&1 &&
            cmake --build "$work/$name" >>"$work/$name.log" 2>&1 &&
            cmake --install "$work/$name" --prefix "$work/$name.prefix" >>"$work/$name.log" 2>&1; then
            return 0
        fi
        cat "$work/$name.log"
        fail "the parent project with $how ($*) did not build and install"
        return 1
    }
    # built NAME: what the parent's default build made: programs and libraries.
    built() {
        (cd "$work/$1" && find . \( -name CMakeFiles -o -path './_deps/*-src' -o -path './_deps/*-subbuild' \) -prune \
            -o \( -type f -perm -u+x -o -name '*.a' -o -name '*.so*' \) -print) |
            sed -E 's|.*/||' | sort | paste -sd' '
    }
    # expect_files WHAT GOT WANT...: GOT is the list WANT, joined by spaces.
    expect_files() {
        local what=$1 got=$2
        shift 2
        echo "$what: $got"
        [ "$got" = "$*" ] || fail "$what: $got, expected $*"
    }
    # With BUILD_SHARED_LIBS unset, as CMake's default is, the parent gets
    # the static library, and its installed programs run from anywhere.
    for how in add_subdirectory FetchContent; do
        from=$source
        [ "$how" = add_subdirectory ] || from=$work/cur_hash.tar.gz
        name=$how
        # One parent asks for C++11, as older code bases do; the module is
        # compiled at C++11 either way.
        standard=()
        [ "$how" = add_subdirectory ] || standard=(-DCMAKE_CXX_STANDARD=11)
        parent "$name" "$how" "$from" "${standard[@]}" || continue
        grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$work/$name/CMakeCache.txt" ||
            fail "$how: the parent's build type became $(grep '^CMAKE_BUILD_TYPE:' "$work/$name/CMakeCache.txt")"
        expect_files "$how: the default build made" "$(built "$name")" app app_static libcur_hash.a
        expect_files "$how: the parent's install" "$(files "$work/$name.prefix" | paste -sd' ')" \
            bin/app bin/app_static
        expect_output "$how: the parent's installed program" "$consumer_output" "$work/$name.prefix/bin/app"
        expect_output "$how: the parent's installed static program" "$consumer_output" "$work/$name.prefix/bin/app_static"
        # cur_hash's warnings stay on its own code (the environment's CFLAGS,
        # such as -Werror=format-security, are the parent's).
        grep -F '"file":' "$work/$name/compile_commands.json" >/dev/null || fail "$how: no compile commands"
        awk '/"command":/ { command = $0 } /"file":.*consumer\.c"/ { print command }' \
            "$work/$name/compile_commands.json" | grep -qE -- ' -W(all|extra|pedantic|error)( |$)' &&
            fail "$how: cur_hash's warnings reach the parent's code"
        module_std=$(awk '/"command":/ { command = $0 } /"file":.*cur_hash\.cpp"/ { print command }' \
            "$work/$name/compile_commands.json" | grep -oE -- '-std=[a-z0-9+]+')
        echo "$how${standard[*]:+ ${standard[*]}}: the module is compiled with $module_std"
        [[ $module_std =~ ^-std=(c|gnu)\+\+11$ ]] || fail "$how: the module is compiled with '$module_std'"
    done

    # A parent that asks for shared libraries installs the shared library
    # with its programs (the Runtime component alone), which find it through
    # the run path the parent gives them.
    name=shared
    if parent "$name" FetchContent "$work/cur_hash.tar.gz" -DBUILD_SHARED_LIBS=ON \
        -DCMAKE_INSTALL_RPATH="\$ORIGIN/../$libdir"; then
        expect_files "BUILD_SHARED_LIBS=ON: the default build made" "$(built "$name")" \
            app app_static libcur_hash.a libcur_hash.so "$soname" "$real_name"
        expect_files "BUILD_SHARED_LIBS=ON: the parent's install" "$(files "$work/$name.prefix" | paste -sd' ')" \
            bin/app bin/app_static "$libdir/$soname" "$libdir/$real_name"
        # The build tree goes, so that only the install can serve.
        rm -rf "$work/$name"
        expect_output "BUILD_SHARED_LIBS=ON: the parent's installed program" "$consumer_output" "$work/$name.prefix/bin/app"
    fi

    # A parent that exports a library of its own built on cur_hash installs
    # cur_hash's package with it (CUR_HASH_INSTALL=ON), which its package
    # finds first; a project using that package then builds and runs.
    name=export
    if parent "$name" FetchContent "$work/cur_hash.tar.gz" -DEXPORT=ON -DCUR_HASH_INSTALL=ON; then
        configure_args
        args+=(-DCMAKE_PREFIX_PATH="$work/$name.prefix")
        [ -z "$toolchain" ] || args+=(-DCMAKE_FIND_ROOT_PATH="$work/$name.prefix")
        if cmake -S "$source/tests/subproject/downstream" -B "$work/downstream" "${args[@]}" \
            >"$work/downstream.log" 2>&1 && cmake --build "$work/downstream" >>"$work/downstream.log" 2>&1; then
            expect_output "install(EXPORT): a program on the parent's exported library" 089abaa8 \
                "$work/downstream/downstream"
            echo "install(EXPORT): the parent's install: $(files "$work/$name.prefix" | grep -v '^share/' | paste -sd' ')"
            echo "install(EXPORT): a program on the parent's exported library built and ran"
        else
            cat "$work/downstream.log"
            fail "install(EXPORT): the program on the parent's exported library did not build"
        fi
    fi

    # Asked to, it installs its libraries; BUILD_SHARED_LIBS=OFF makes both
    # names the static library, in the build and in the installed package.
    name=static
    if parent "$name" add_subdirectory "$source" -DBUILD_SHARED_LIBS=OFF -DCUR_HASH_INSTALL=ON; then
        expect_files "BUILD_SHARED_LIBS=OFF: the default build made" "$(built "$name")" app app_static libcur_hash.a
        expect_output "BUILD_SHARED_LIBS=OFF: the parent's program" "$consumer_output" "$work/$name/app"
        files "$work/$name.prefix" | grep -v '^bin/app' >"$work/static.got"
        printf '%s\n' include/cur_hash.h "$libdir/libcur_hash.a" "$libdir/cmake/cur_hash/cur_hashConfig.cmake" \
            "$libdir/cmake/cur_hash/cur_hashConfigVersion.cmake" "$libdir/cmake/cur_hash/cur_hashTargets.cmake" \
            "$libdir/cmake/cur_hash/cur_hashTargets-CONFIG.cmake" "$libdir/pkgconfig/cur_hash.pc" \
            share/man/man3/__hash_more.3 | sort >"$work/static.want"
        same "the static install" "$work/static.want" "$work/static.got"
        check_consumers "$source" "$work/$name.prefix" "$work/$name.prefix/$libdir"
    fi
    ;;
*)
    fail "unknown check $check"
    ;;
esac

[ "$failures" = 0 ]
