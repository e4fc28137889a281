#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks one fact of the library's ELF interface, read with the binutils of
# the target that was built.
# Usage: elf_interface.sh CHECK READELF NM SHARED_LIBRARY OBJECT SOURCE_DIR
set -u
check=$1 readelf=$2 nm=$3 library=$4 object=$5 source_dir=$6

fail() { printf 'FAIL: %s\n' "$*"; exit 1; }

case $check in
exports)
    # Defined dynamic symbols, by name; index 0 and section symbols aside.
    symbols=$("$readelf" --dyn-syms -W "$library" |
        awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $8 != "" { print $5, $4, $8 }')
    printf '%s\n' "$symbols"
    [ "$symbols" = "GLOBAL FUNC __hash_more" ] || fail "expected only the global function __hash_more"
    # On 64-bit PowerPC's ELFv1 a function's symbol names its descriptor in
    # .opd, whose first word the loader relocates to the code's address.
    if "$readelf" -h "$library" | grep -q 'Flags:.*abiv1'; then
        read -r value index < <("$readelf" --dyn-syms -W "$library" |
            awk '$8 == "__hash_more" { print $2, $7 }')
        sections=$("$readelf" -S -W "$library" | sed 's/^ *\[ *\([0-9]*\)\]/\1/')
        [ "$(awk -v i="$index" '$1 == i { print $2 }' <<<"$sections")" = .opd ] ||
            fail "__hash_more is not a descriptor in .opd"
        read -r text_start text_size < <(awk '$2 == ".text" { print $4, $6 }' <<<"$sections")
        entry=$("$readelf" -r -W "$library" |
            awk -v at="$value" '$1 == at && $3 ~ /RELATIVE/ { print $4 }')
        [ -n "$entry" ] && (( 0x$entry >= 0x$text_start && 0x$entry < 0x$text_start + 0x$text_size )) ||
            fail "the descriptor of __hash_more does not point into .text (entry '${entry}')"
        echo "descriptor at $value, entry at $entry in .text"
    fi
    ;;
needed)
    needed=$("$readelf" -d -W "$library" | grep '(NEEDED)')
    [ -z "$needed" ] || fail "the library needs others: $needed"
    ;;
soname)
    "$readelf" -d -W "$library" | grep -F '(SONAME)' | grep -qF '[libcur_hash.so.1]' ||
        fail "SONAME is not libcur_hash.so.1"
    ;;
textrel)
    ! "$readelf" -d -W "$library" | grep -qE '\(TEXTREL\)|TEXTREL' || fail "the library has text relocations"
    ;;
dynamic)
    # What the linker would add with a C runtime: start-up and shut-down code
    # behind INIT and FINI tags, and undefined references, weak ones included
    # (SPARC's register entries are undefined by design, and no reference).
    tags=$("$readelf" -d -W "$library" | grep -oE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)')
    [ -z "$tags" ] || fail "the library has start-up or shut-down entries:" $tags
    undefined=$("$readelf" --dyn-syms -W "$library" |
        awk '$1 ~ /^[0-9]+:$/ && $1 != "0:" && $7 == "UND" && $4 != "REGISTER" { print $5, $8 }')
    [ -z "$undefined" ] || fail "the library refers to symbols it does not define: $undefined"
    ;;
writable)
    # The module keeps no state, so the only writable sections loaded are
    # the dynamic linker's own: the dynamic section, the GOT and the PLT (in
    # .got.plt, or .plt where PowerPC keeps it apart), and the function
    # descriptors of 64-bit PowerPC's ELFv1.
    writable=$("$readelf" -S -W "$library" | sed 's/^ *\[ *[0-9]*\]//' |
        awk '$1 ~ /^\./ && $7 ~ /^[A-Za-z]+$/ && $7 ~ /W/ && $7 ~ /A/ { print $1 }')
    echo "writable sections:" $writable
    for section in $writable; do
        case $section in
        .dynamic | .got | .got.plt | .plt | .opd) ;;
        *) fail "the library has a writable section $section" ;;
        esac
    done
    ;;
stack)
    # A PT_GNU_STACK header without E: the stack is never made executable.
    stack=$("$readelf" -l -W "$library" | awk '$1 == "GNU_STACK" { $1 = $2 = $3 = $4 = $5 = $6 = ""; print }')
    echo "GNU_STACK flags:" $stack
    [ -n "$stack" ] || fail "the library has no PT_GNU_STACK header, so its stack may be executable"
    case $stack in *E*) fail "the library asks for an executable stack" ;; esac
    ;;
undefined)
    # SPARC's .register directives leave nameless entries, which nm prints
    # as a bare U; they are no reference to anything.
    undefined=$("$nm" -u "$object" | awk 'NF > 1')
    [ -z "$undefined" ] || fail "the object has undefined symbols: $undefined"
    ;;
ident)
    # The revision from where the build takes it: a release tarball's record
    # of it, else git, else an expanded git archive, else none; the state is
    # Mod when the source differs from that revision.
    release=$source_dir/cmake/release-revision.txt
    when='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z'
    pattern='[$]Id: cur_hash[.]cpp unversioned [$]' line=
    if [ -f "$release" ]; then
        state=Exp
        [ "$(sed -n 's/^sha256 //p' "$release")" = "$(sha256sum <"$source_dir/lib/cur_hash.cpp" | cut -d' ' -f1)" ] ||
            state=Mod
        revision=$(sed -n 's/^revision //p' "$release")
        line="\$Id: cur_hash.cpp $revision $state \$"
    elif revision=$(git -C "$source_dir" log -1 --format=%H -- lib/cur_hash.cpp 2>/dev/null) &&
        [ -n "$revision" ]; then
        # Seven digits; none when a shallow clone's boundary is what git found.
        shallow=$(git -C "$source_dir" rev-parse --git-path shallow)
        case $shallow in /*) ;; *) shallow=$source_dir/$shallow ;; esac
        if ! grep -qx "$revision" "$shallow" 2>/dev/null; then
            state=Exp
            git -C "$source_dir" diff --quiet HEAD -- lib/cur_hash.cpp || state=Mod
            pattern="[\$]Id: cur_hash[.]cpp ${revision:0:7} $when .+ $state [\$]"
        fi
    elif grep -qE '^[0-9a-f]+ [0-9]+ ' "$source_dir/cmake/archive-revision.txt" 2>/dev/null; then
        pattern="[\$]Id: cur_hash[.]cpp $(cut -c1-7 "$source_dir/cmake/archive-revision.txt") $when .+ Exp [\$]"
    fi
    for file in "$object" "$library"; do
        # The section holding the line must not be loaded: no A among its flags.
        flags=$("$readelf" -S -W "$file" | sed 's/^ *\[ *[0-9]*\]//' |
            awk '$1 == ".comment" { print ($7 ~ /^[A-Za-z]+$/ ? $7 : "-") }')
        [ -n "$flags" ] || fail "$file has no .comment section"
        if [ -n "$line" ]; then
            "$readelf" -p .comment "$file" | grep -qF "$line" || fail "$file: .comment has no line '$line'"
        else
            "$readelf" -p .comment "$file" | grep -qE "$pattern" ||
                fail "$file: .comment has no line matching '$pattern'"
        fi
        case $flags in *A*) fail "$file: .comment is loaded (flags $flags)" ;; esac
        "$readelf" -p .comment "$file" | grep -F '$Id:'
    done
    ;;
*)
    fail "unknown check $check"
    ;;
esac
