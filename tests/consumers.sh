# Sourced by the tests of an installed tree (after check.sh): builds the
# consumer in tests/consumer against the cur_hash installed under PREFIX,
# with its libraries in LIBDIR, through find_package and through
# pkg-config, in C and in C++, and runs what it built. Uses cc, cxx,
# toolchain (empty for the host) and the emulator array of the caller.
# Usage: check_consumers SOURCE_DIR PREFIX LIBDIR
check_consumers() {
    local source=$1 prefix=$2 libdir=$3 flags
    local args=(-DCMAKE_PREFIX_PATH="$prefix")
    if [ -n "$toolchain" ]; then
        args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix")
    fi
    if cmake -S "$source/tests/consumer" -B "$work/cmake" "${args[@]}" >"$work/cmake.log" 2>&1 &&
        cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
        for program in consumer consumer_static consumer_cxx consumer_cxx_static; do
            expect_output "$program through find_package" 089abaa8 "$work/cmake/$program"
        done
    else
        cat "$work/cmake.log"
        fail "the consumer did not build through find_package"
    fi

    # The pkg-config file names the prefix it was installed for: a tree
    # staged under a root (packages unpacked there) is read with that root
    # as pkg-config's sysroot.
    local pc_prefix sysroot=()
    pc_prefix=$(sed -n 's/^prefix=//p' "$libdir/pkgconfig/cur_hash.pc")
    if [ -n "$pc_prefix" ] && [ "$pc_prefix" != "$prefix" ] && [ "${prefix%"$pc_prefix"}" != "$prefix" ]; then
        sysroot=(PKG_CONFIG_SYSROOT_DIR="${prefix%"$pc_prefix"}")
    fi
    flags=$(env "${sysroot[@]}" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --cflags --libs cur_hash) ||
        fail "pkg-config does not find cur_hash"
    local compiler program
    for compiler in "$cc consumer.c" "$cxx consumer.cpp"; do
        read -r compiler program <<<"$compiler"
        # shellcheck disable=SC2086
        if "$compiler" "$source/tests/consumer/$program" $flags -Wl,-rpath,"$libdir" -o "$work/pc-$program"; then
            expect_output "$program through pkg-config" 089abaa8 "$work/pc-$program"
        else
            fail "$program did not build through pkg-config"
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
