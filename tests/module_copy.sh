#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two files of the module copied into another build: compiled as the
# README says, an object that needs nothing from the C++ runtime and links
# into a C program; built into a shared library with -fvisibility=hidden,
# which still exports __hash_more; and compiled as by a compiler without GNU
# extensions (no __GNUC__, and __asm__, __attribute__ and __builtin_expect
# unusable, with plain headers of its own), which still gives the routine. A
# C caller checks each. Below C++11 the module stops with one clear message,
# and the header passes clang's -Weverything.
# Usage: module_copy.sh SOURCE_DIR CC CXX READELF NM [EMULATOR...]
set -u
source_dir=$1 cc=$2 cxx=$3 readelf=$4 nm=$5
shift 5
emulator=("$@")
. "$(dirname "$0")/check.sh"

copy=$work/copy
mkdir "$copy"
cp "$source_dir/lib/cur_hash.cpp" "$source_dir/lib/cur_hash.h" "$copy/"

# run WHAT PROGRAM: the C caller exits 0 when every value is right.
run() {
    if "${emulator[@]}" "$2" >"$work/run.log" 2>&1; then
        echo "$1: the C caller's values are right"
    else
        cat "$work/run.log"
        fail "$1: the C caller fails"
    fi
}

# The README's command, with this build's C++ compiler. A C program links no
# C++ runtime, so the object may refer to nothing at all: not to a
# personality routine, a catch or std::terminate, which a compiler adds when
# it cannot see that a call from a noexcept function never throws.
if (cd "$copy" && "$cxx" -std=c++11 -O2 -fPIC -c cur_hash.cpp) 2>"$work/cc.log"; then
    undefined=$("$nm" -u "$copy/cur_hash.o")
    if [ -n "$undefined" ]; then
        printf '%s\n' "$undefined"
        fail "the README's command: the object refers to symbols it does not define"
    else
        echo "the README's command: nm -u of the object is empty"
    fi
    if "$cc" -I"$copy" "$source_dir/tests/consumer/consumer.c" "$copy/cur_hash.o" -o "$copy/caller_object" \
        2>"$work/cc.log"; then
        run "the README's command" "$copy/caller_object"
    else
        cat "$work/cc.log"
        fail "the README's command: the C caller does not link with the C compiler"
    fi
else
    cat "$work/cc.log"
    fail "the module does not compile with the README's command"
fi

# Below C++11 the first error says what the module needs, and no other
# follows it.
if (cd "$copy" && "$cxx" -std=c++98 -c cur_hash.cpp -o old.o) >"$work/cc.log" 2>&1; then
    fail "-std=c++98: the module compiles"
else

    if grep -q 'error.*needs C++11' "$work/cc.log" && ! grep -v 'needs C++11' "$work/cc.log" | grep -q 'error:'; then
        echo "-std=c++98: the module says it needs C++11"
    else
        cat "$work/cc.log"
        fail "-std=c++98: the module does not say, alone, that it needs C++11"
    fi
fi

# clang's -Weverything warns on any name reserved to the implementation,
# which the routine's is by design: a C and a C++ user of the header still
# build with -Werror. (The C++ one leaves out the warning that C++11 itself
# is used.)
if printf '#ifndef __clang__\n#error\n#endif\n' | "$cc" -E - >/dev/null 2>&1; then
    printf '%s\n' '#include "cur_hash.h"' 'uint32_t hash_of_nothing(void);' \
        'uint32_t hash_of_nothing(void) { return __hash_more("", 0, 1); }' >"$work/user.c"
    cp "$work/user.c" "$work/user.cpp"
    if "$cc" -Weverything -Werror -I"$copy" -c "$work/user.c" -o "$work/user_c.o" 2>"$work/cc.log" &&
        "$cxx" -std=c++11 -Weverything -Wno-c++98-compat -Werror -I"$copy" -c "$work/user.cpp" \
            -o "$work/user_cxx.o" 2>>"$work/cc.log"; then
        echo "clang -Weverything -Werror: the header's users build"
    else
        cat "$work/cc.log"
        fail "clang -Weverything -Werror: the header's users do not build"
    fi
fi

if "$cxx" -std=c++11 -O2 -fPIC -fvisibility=hidden -shared "$copy/cur_hash.cpp" -o "$copy/libcopy.so" \
    2>"$work/cc.log"; then
    exported=$("$readelf" --dyn-syms -W "$copy/libcopy.so" |
        awk '$8 == "__hash_more" && $7 != "UND" { print $5, $6 }')
    echo "-fvisibility=hidden: __hash_more is $exported"
    [ "$exported" = "GLOBAL DEFAULT" ] || fail "-fvisibility=hidden: __hash_more is not exported"
    if "$cc" -I"$copy" "$source_dir/tests/consumer/consumer.c" "$copy/libcopy.so" -Wl,-rpath,"$copy" \
        -o "$copy/caller_hidden" 2>"$work/cc.log"; then
        run "-fvisibility=hidden" "$copy/caller_hidden"
    else
        cat "$work/cc.log"
        fail "-fvisibility=hidden: the C caller does not link"
    fi
else
    cat "$work/cc.log"
    fail "the module does not build with -fvisibility=hidden"
fi

mkdir "$work/plain-include"
echo 'typedef __SIZE_TYPE__ size_t;' >"$work/plain-include/stddef.h"
echo 'typedef __UINT32_TYPE__ uint32_t;' >"$work/plain-include/stdint.h"
plain=(-std=c++11 -pedantic-errors -Wall -Wextra -Werror -nostdinc -isystem "$work/plain-include"
       -U__GNUC__ -U__GNUC_MINOR__ -U__GNUC_PATCHLEVEL__ -U__clang__ -D__asm__=no_asm_here
       "-D__attribute__(x)=no_attribute_here" "-D__builtin_expect(c,v)=no_builtin_expect_here")
if "$cxx" "${plain[@]}" -O2 -c "$copy/cur_hash.cpp" -o "$copy/plain.o" 2>"$work/cc.log"; then
    echo "without GNU extensions: the module compiles"
    if "$cc" -I"$copy" "$source_dir/tests/consumer/consumer.c" "$copy/plain.o" -o "$copy/caller_plain" 2>"$work/cc.log"; then
        run "without GNU extensions" "$copy/caller_plain"
    else
        cat "$work/cc.log"
        fail "without GNU extensions: the C caller does not link"
    fi
else
    cat "$work/cc.log"
    fail "the module does not compile without GNU extensions"
fi

[ "$failures" = 0 ]
