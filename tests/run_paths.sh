#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the run path (RPATH and RUNPATH) of every ELF file under the build
# tree, and of hash-more as installed: each entry must be absolute or begin
# with $ORIGIN. An empty entry means the current directory to the loader, and
# a relative one a folder under it, so that a program run elsewhere would
# load whatever library is there.
# Usage: run_paths.sh READELF BUILD_DIR [CMAKE CONFIG]  (with CMAKE, the Tool
# component is installed and read too)
set -u
readelf=$1 build=$2 cmake=${3:-} config=${4:-}
. "$(dirname "$0")/check.sh"

# check FILE NAME: every entry of its run paths, the file shown as NAME.
elf_files=0
check() {
    local file=$2 kind path entry
    elf_files=$((elf_files + 1))
    while read -r kind path; do
        echo "$file: $kind [$path]"
        local rest=$path:
        while [ -n "$rest" ]; do
            entry=${rest%%:*}
            rest=${rest#*:}
            case $entry in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            '') fail "$file: an empty entry in its $kind [$path]" ;;
            *) fail "$file: the relative entry '$entry' in its $kind [$path]" ;;
            esac
        done
    done < <(LC_ALL=C "$readelf" -d -W "$1" 2>/dev/null |
        sed -n 's/.*(\(RPATH\|RUNPATH\)).*: \[\(.*\)\]$/\1 \2/p')
}

is_elf() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }

while IFS= read -r -d '' file; do
    is_elf "$file" && check "$file" "${file#"$build"/}"
done < <(find "$build" -type f -size +63c -print0)
# The build makes at least the tool's objects, programs and libraries.
[ "$elf_files" -gt 0 ] || fail "no ELF file found under $build"
echo "$elf_files ELF files read in the build tree"

if [ -n "$cmake" ]; then
    prefix=$work/prefix
    if "$cmake" --install "$build" --config "$config" --prefix "$prefix" --component Tool >"$work/install.log" 2>&1; then
        check "$prefix/bin/hash-more" "installed bin/hash-more"
    else
        cat "$work/install.log"
        fail "installing the Tool component"
    fi
fi
[ "$failures" = 0 ]
