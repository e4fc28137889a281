#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages render without a warning from man, groff or mandoc's
# linter, and hash-more(1) names every option that hash-more --help lists.
# Usage: man_pages.sh MAN_DIR COMMAND...  (COMMAND runs hash-more)
set -u
man_dir=$1
shift
. "$(dirname "$0")/check.sh"

# diagnostics: the lines of standard input that the tools of man and groff,
# or mandoc, print as their own; anything else there (a preloaded library
# that talks, such as libfaketime) is not the page's.
diagnostics() { grep -E '^(man|groff|troff|grotty|preconv|tbl|eqn|soelim|nroff|mandoc): ' || true; }

for page in "$man_dir"/hash-more.1 "$man_dir"/__hash_more.3; do
    # The checks Debian's lintian makes of a page, groff's own, and
    # mandoc's down to style, but for the pages that this machine happens
    # to have installed or indexed.
    warnings=$( (LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null
        LC_ALL=C.UTF-8 groff -t -ww -b -z -mandoc -Tutf8 "$page" 2>&1
        LC_ALL=C.UTF-8 mandoc -Tlint -W style "$page" 2>&1) | diagnostics |
        grep -vE '^mandoc: .*(STYLE: referenced manual not found|mandoc\.db)' )
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null >"$work/page"
    grep -q '^NAME' "$work/page" || fail "$(basename "$page") renders no NAME section"
done

LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_dir/hash-more.1" 2>/dev/null >"$work/page"
"$@" --help >"$work/help" || fail "hash-more --help failed"
for option in $(grep -oE -- '--[a-z][a-z-]+' "$work/help" | sort -u); do
    grep -qF -- "$option" "$work/page" || fail "hash-more(1) does not mention $option"
done

[ "$failures" = 0 ]
