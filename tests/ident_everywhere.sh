#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The module's identification line wherever it is built. The sources are
# committed into a scratch repository, with a committer whose name holds a
# quote and a date east of UTC; then built there (from git), from the release
# tarball that scripts/dist.sh makes of it (the same line; Mod once the
# module is edited), from a plain `git archive` (the commit it was made
# from), and from a copy of the module alone (unversioned); whatever
# core.abbrev says, and in shallow clones.
# Usage: ident_everywhere.sh SOURCE_DIR CXX READELF TOOLCHAIN_FILE
set -u
source_dir=$1 cxx=$2 readelf=$3 toolchain=$4
. "$(dirname "$0")/check.sh"

# ident FILE: the $Id$ line in FILE's .comment section.
ident() { "$readelf" -p .comment "$1" | grep -oE '[$]Id: [^$]*[$]'; }

# built_ident TREE: configures and builds the library alone in TREE, and
# prints the line of its object.
built_ident() {
    local args=(-DCUR_HASH_BUILD_TESTS=OFF -DCUR_HASH_BUILD_TOOL=OFF -DCUR_HASH_BUILD_BENCH=OFF
                -DCUR_HASH_BUILD_FUZZ=OFF)
    [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    if ! cmake -S "$1" -B "$1/build" "${args[@]}" >"$work/build.log" 2>&1 ||
        ! cmake --build "$1/build" --target cur_hash_static >>"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        return 1
    fi
    ident "$(find "$1/build" -name 'cur_hash.cpp.o' | head -n 1)"
}

# expect WHAT GOT WANT
expect() {
    echo "$1: $2"
    [ "$2" = "$3" ] || fail "$1: the line is '$2', expected '$3'"
}

# A copy of the two files compiles with no generated header.
mkdir "$work/copy"
cp "$source_dir/lib/cur_hash.cpp" "$source_dir/lib/cur_hash.h" "$work/copy/"
if (cd "$work/copy" && "$cxx" -std=c++11 -pedantic-errors -Wall -Wextra -Werror -c cur_hash.cpp); then
    expect "a copied module" "$(ident "$work/copy/cur_hash.o")" '$Id: cur_hash.cpp unversioned $'
else
    fail "the copied module does not compile alone"
fi

repo=$work/repo
scratch_repo "$source_dir" "$repo" 'A "Quoted" Back\slashed Committer'
# Seven hex digits, whatever git's configuration says.
commit=$(git -C "$repo" rev-parse HEAD | cut -c1-7)
want="\$Id: cur_hash.cpp $commit 2026-01-02T02:04:05Z A _Quoted_ Back_slashed Committer Exp \$"
expect "a git checkout" "$(built_ident "$repo")" "$want"
git -C "$repo" config core.abbrev 12
expect "a git checkout with core.abbrev=12" "$(built_ident "$repo")" "$want"

bash "$repo/scripts/dist.sh" "$work/dist" >"$work/dist.log" 2>&1 || { cat "$work/dist.log"; fail "dist.sh failed"; }
tarball=$(ls "$work"/dist/cur_hash-*.tar.gz 2>/dev/null)
if [ -n "$tarball" ]; then
    top=$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u)
    [ "$top" = "$(basename "$tarball" .tar.gz)" ] || fail "the tarball's top folders: $top"
    ! tar -tzf "$tarball" | grep -q '/\.git/' || fail "the tarball holds .git"
    mkdir "$work/release"
    tar -xzf "$tarball" -C "$work/release"
    tree=$work/release/$top
    expect "a release tarball" "$(built_ident "$tree")" "$want"
    echo '// edited' >>"$tree/lib/cur_hash.cpp"
    expect "an edited release tarball" "$(built_ident "$tree")" "${want% Exp \$} Mod \$"
    sleep 1
    git -C "$repo" config --unset core.abbrev
    bash "$repo/scripts/dist.sh" "$work/again" >/dev/null 2>&1
    cmp -s "$tarball" "$work/again/$(basename "$tarball")" ||
        fail "two tarballs of one commit differ (the first with core.abbrev=12)"
fi

# The commit the archive was made from; here the one commit.
mkdir "$work/archive"
git -C "$repo" archive HEAD | tar -x -C "$work/archive"
expect "a git archive" "$(built_ident "$work/archive")" "$want"

# In a shallow clone, the commits at the boundary look as if they added every
# file: one of them is never named, but a change of the module after it is.
# The history: the sources, a change of the module, a change elsewhere.
echo '// a change of the module' >>"$repo/lib/cur_hash.cpp"
# The checkout's build follows the module's edit, and then its commit, which
# leaves the file as it is.
expect "the git checkout's build after an edit" "$(built_ident "$repo")" "${want% Exp \$} Mod \$"
git -C "$repo" commit -q -am "a change of the module" || fail "could not commit a change of the module"
changed=$(git -C "$repo" rev-parse HEAD | cut -c1-7)
expect "the git checkout's build after a commit" "$(built_ident "$repo")" \
    "\$Id: cur_hash.cpp $changed 2026-01-02T02:04:05Z A _Quoted_ Back_slashed Committer Exp \$"
echo '# a change elsewhere' >>"$repo/README.md"
git -C "$repo" commit -q -am "a change elsewhere" || fail "could not commit a change elsewhere"
for depth in 1 2 3; do
    git clone -q --depth $depth "file://$repo" "$work/shallow$depth" 2>/dev/null || fail "could not clone at depth $depth"
done
expect "a shallow clone of the last commit" "$(built_ident "$work/shallow1")" '$Id: cur_hash.cpp unversioned $'
expect "a shallow clone from the module's change" "$(built_ident "$work/shallow2")" '$Id: cur_hash.cpp unversioned $'
expect "a shallow clone from before the module's change" "$(built_ident "$work/shallow3")" \
    "\$Id: cur_hash.cpp $changed 2026-01-02T02:04:05Z A _Quoted_ Back_slashed Committer Exp \$"

[ "$failures" = 0 ]
