#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks one fact of the library's ELF interface, read with the binutils of
# the target that was built. Instrumentation in the flags in force
# (sanitizers, coverage, profiling) adds references, runtimes and their
# start-up entries of its own: a probe, a loop over bytes compiled and linked
# as the library is (CXX, FLAGS and the library's LINK_OPTIONS), shows what
# it adds, and the library may have that and no more.
# That the module's object refers to nothing but instrumentation is checked
# once, before the link, by cmake/check_references.cmake.
# Usage: elf_interface.sh CHECK READELF SHARED_LIBRARY OBJECT SOURCE_DIR
#                         [CXX FLAGS LINK_OPTIONS]
set -u
check=$1 readelf=$2 library=$3 object=$4 source_dir=$5
read -ra cxx <<<"${6:-}"
read -ra flags <<<"${7:-}"
read -ra link_options <<<"${8:-}"

fail() { printf 'FAIL: %s\n' "$*"; exit 1; }

# The probe, as an object and a shared library in $work: with no compiler
# given, none, and the library may add nothing.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/libprobe.so.syms"
: >"$work/libprobe.so.dynamic"
: >"$work/libprobe.so.sections"
if [ ${#cxx[@]} -gt 0 ]; then
    printf '%s\n' 'extern "C" __attribute__((visibility("default")))' \
        'unsigned probe(const unsigned char *p, unsigned long n)' \
        '{ unsigned h = 0; while (n--) h = (h << 4) + *p++; return h; }' >"$work/probe.cpp"
    # Compilers write coverage notes beside the output or in the current
    # directory: both are the scratch directory.
    (cd "$work" && "${cxx[@]}" "${flags[@]}" -fPIC -c probe.cpp -o probe.o &&
        "${cxx[@]}" "${flags[@]}" -fPIC -shared probe.o "${link_options[@]}" -o libprobe.so) >"$work/probe.log" 2>&1 ||
        { cat "$work/probe.log"; fail "the probe does not build with the library's flags"; }
    "$readelf" --dyn-syms -W "$work/libprobe.so" |
        awk '$1 ~ /^[0-9]+:$/ && $1 != "0:" && $7 == "UND" && $4 != "REGISTER" { print $8 }' >"$work/libprobe.so.syms"
    "$readelf" -d -W "$work/libprobe.so" >"$work/libprobe.so.dynamic"
    "$readelf" -S -W "$work/libprobe.so" >"$work/libprobe.so.sections"
fi

# instrumentation SYMS-FILE SYMBOL: whether the probe's references in
# SYMS-FILE have one of the SYMBOL's family, named by its first word
# (__asan_report_load1 is __asan_'s, __gcov_merge_add __gcov_'s), or SYMBOL
# itself (mcount). Versions after @ are left out.
family() { sed -E 's/@.*//; s/^(_*[A-Za-z0-9]+_).*/\1/' <<<"$1"; }
instrumentation() {
    local want symbol
    want=$(family "$2")
    while read -r symbol; do
        [ "$(family "$symbol")" = "$want" ] && return 0
    done <"$1"
    return 1
}

# writable_sections READELF-S-OUTPUT: the loaded writable sections named in it.
writable_sections() {
    sed 's/^ *\[ *[0-9]*\]//' "$1" | awk '$1 ~ /^\./ && $7 ~ /^[A-Za-z]+$/ && $7 ~ /W/ && $7 ~ /A/ { print $1 }'
}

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
    # Runtimes the probe needs too are the instrumentation's.
    needed=$("$readelf" -d -W "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    probe_needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/libprobe.so.dynamic")
    for name in $needed; do
        grep -qxF "$name" <<<"$probe_needed" || fail "the library needs $name"
    done
    echo "needed:" ${needed:-none}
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
    # Those the probe has too are the instrumentation's.
    pattern='\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)'
    tags=$("$readelf" -d -W "$library" | grep -oE "$pattern")
    for tag in $tags; do
        grep -qF "$tag" "$work/libprobe.so.dynamic" || fail "the library has the start-up or shut-down entry $tag"
    done
    undefined=$("$readelf" --dyn-syms -W "$library" |
        awk '$1 ~ /^[0-9]+:$/ && $1 != "0:" && $7 == "UND" && $4 != "REGISTER" { print $8 }')
    for symbol in $undefined; do
        instrumentation "$work/libprobe.so.syms" "$symbol" ||
            fail "the library refers to $symbol, which it does not define"
    done
    echo "start-up entries:" ${tags:-none}"; undefined: $(wc -w <<<"$undefined"), all the instrumentation's"
    ;;
writable)
    # The module keeps no state, so the only writable sections loaded are
    # the dynamic linker's own: the dynamic section, the GOT and the PLT (in
    # .got.plt, or .plt where PowerPC keeps it apart), and the function
    # descriptors of 64-bit PowerPC's ELFv1.
    # Instrumentation keeps its own state, in sections the probe has too.
    "$readelf" -S -W "$library" >"$work/library.sections"
    writable=$(writable_sections "$work/library.sections")
    probe_writable=$(writable_sections "$work/libprobe.so.sections")
    echo "writable sections:" $writable
    for section in $writable; do
        case $section in
        .dynamic | .got | .got.plt | .plt | .opd) ;;
        *) grep -qxF -- "$section" <<<"$probe_writable" || fail "the library has a writable section $section" ;;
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
