# SPDX-License-Identifier: MIT
# Sourced by the shell tests: a scratch directory removed on exit; fail,
# which reports a failed check and counts it (a test ends with
# [ "$failures" = 0 ]); and scratch_repo.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# scratch_repo SOURCE DIR COMMITTER: the sources in SOURCE committed into a
# new git repository DIR by author and COMMITTER, both at one fixed date,
# which stays exported with the names for the caller's later commands.
# Sources unpacked from a release (a package build's) carry the revision
# they were made from, which the scratch repository's builds must not take:
# the release's record is left out, and git archive's file is put back as
# committed, for git to fill in again. The builder's git configuration
# (signing, hooks, abbreviation) stays out. Exits when the commit fails.
scratch_repo() {
    local source=$1 repo=$2
    mkdir "$repo"
    tar -C "$source" --exclude=./build --exclude=./.git --exclude=./cmake/release-revision.txt -cf - . |
        tar -C "$repo" -xf -
    grep -q '[$]Format:' "$repo/cmake/archive-revision.txt" ||
        echo '$Format:%H %ct %cn$' >"$repo/cmake/archive-revision.txt"
    export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
    export GIT_AUTHOR_NAME=author GIT_AUTHOR_EMAIL=author@example.org GIT_AUTHOR_DATE=2026-01-02T03:04:05+01:00
    export GIT_COMMITTER_NAME=$3 GIT_COMMITTER_EMAIL=committer@example.org GIT_COMMITTER_DATE=$GIT_AUTHOR_DATE
    git -C "$repo" init -q && git -C "$repo" add -A && git -C "$repo" commit -q -m sources ||
        { fail "could not commit the sources into a scratch repository"; exit 1; }
}
