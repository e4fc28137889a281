# SPDX-License-Identifier: MIT
# Sourced (after check.sh) by the tests of an installed cur_hash, the
# autopkgtests of the Debian packages among them: builds the consumers in
# tests/consumer against the cur_hash installed under PREFIX, with its
# libraries in LIBDIR, through find_package and through pkg-config, linked
# with the shared library and with the static one, and runs each: it checks
# the values of tests/consumer/cases.h and prints consumer_output, and a
# shared build needs libcur_hash.so.1 (where LIBDIR has it: an install of
# the static library alone links it either way), a static one does not.
# LANGUAGE is c
# or c++, both if none is given. Uses cc, cxx (each a command, which may
# have arguments), toolchain (empty for the host) and the emulator array of
# the caller, and the builder's CFLAGS, CXXFLAGS and LDFLAGS.
# Usage: check_consumers SOURCE_DIR PREFIX LIBDIR [LANGUAGE...]
# The count is the table's, so that a row added there needs no edit here.
consumer_output="all $(sed -n '/consumer_cases\[\] = {/,/^};/p' "$(dirname "${BASH_SOURCE[0]}")/consumer/cases.h" |
    grep -c '^ *{') values agree"

# check_consumer WHAT LINKING PROGRAM: PROGRAM, built as WHAT says, prints
# consumer_output, and needs libcur_hash.so.1 if LINKING is shared (and
# libdir, the caller's, has it), not if it is static.
check_consumer() {
    local got needs=no linking=$2
    [ -e "$libdir/libcur_hash.so.1" ] || linking=static
    got=$("${emulator[@]}" "$3" 2>&1) || fail "$1, $2: exit $?"
    [ "$got" = "$consumer_output" ] || { fail "$1, $2: printed '$got', expected '$consumer_output'"; return; }
    readelf -d -W "$3" | grep -qE '\(NEEDED\).*\[libcur_hash\.so\.1\]' && needs=yes
    case $linking/$needs in
    shared/yes | static/no) echo "$1, $2: $got" ;;
    *) fail "$1, $2: needs libcur_hash.so.1: $needs" ;;
    esac
}

check_consumers() {
    local source=$1 prefix=$2 libdir=$3 language compiler program target cflags libs static_libs
    shift 3
    [ $# -gt 0 ] || set -- c c++
    local args=(-DCMAKE_PREFIX_PATH="$prefix")
    [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix")
    # The pkg-config file names the prefix it was installed for: a tree
    # staged under a root (packages unpacked there) is read with that root
    # as pkg-config's sysroot.
    local pc_prefix pc=(env PKG_CONFIG_LIBDIR="$libdir/pkgconfig")
    pc_prefix=$(sed -n 's/^prefix=//p' "$libdir/pkgconfig/cur_hash.pc")
    if [ -n "$pc_prefix" ] && [ "$pc_prefix" != "$prefix" ] && [ "${prefix%"$pc_prefix"}" != "$prefix" ]; then
        pc+=(PKG_CONFIG_SYSROOT_DIR="${prefix%"$pc_prefix"}")
    fi
    cflags=$("${pc[@]}" pkg-config --cflags cur_hash) &&
        libs=$("${pc[@]}" pkg-config --libs cur_hash) &&
        static_libs=$("${pc[@]}" pkg-config --libs --static cur_hash) ||
        fail "pkg-config does not find cur_hash"
    # One configuration serves both languages: the project enables C and C++.
    local configured=no
    rm -rf "$work/cmake"
    cmake -S "$source/tests/consumer" -B "$work/cmake" "${args[@]}" >"$work/cmake.log" 2>&1 && configured=yes
    for language in "$@"; do
        case $language in
        c) compiler="$cc ${CFLAGS:-}" program=consumer.c target=consumer ;;
        c++) compiler="$cxx ${CXXFLAGS:-}" program=consumer.cpp target=consumer_cxx ;;
        *) fail "no consumer in $language"; continue ;;
        esac
        if [ "$configured" = yes ] &&
            cmake --build "$work/cmake" --target "$target" "${target}_static" >>"$work/cmake.log" 2>&1; then
            check_consumer "$language through find_package" shared "$work/cmake/$target"
            check_consumer "$language through find_package" static "$work/cmake/${target}_static"
        else
            cat "$work/cmake.log"
            fail "the $language consumer did not build through find_package"
        fi
        # shellcheck disable=SC2086
        if $compiler "$source/tests/consumer/$program" $cflags $libs ${LDFLAGS:-} -Wl,-rpath,"$libdir" \
            -o "$work/pc-$target"; then
            check_consumer "$language through pkg-config" shared "$work/pc-$target"
        else
            fail "the $language consumer did not build through pkg-config with the shared library"
        fi
        # shellcheck disable=SC2086
        if $compiler "$source/tests/consumer/$program" $cflags ${LDFLAGS:-} -Wl,-Bstatic $static_libs -Wl,-Bdynamic \
            -o "$work/pc-${target}_static"; then
            check_consumer "$language through pkg-config" static "$work/pc-${target}_static"
        else
            fail "the $language consumer did not build through pkg-config with the static library"
        fi
    done
}

# expect_output WHAT WANT COMMAND...: COMMAND, run under the emulator,
# prints WANT.
expect_output() {
    local what=$1 want=$2 got
    shift 2
    got=$("${emulator[@]}" "$@" 2>&1) || fail "$what: exit $?"
    [ "$got" = "$want" ] || fail "$what printed '$got', expected '$want'"
}
