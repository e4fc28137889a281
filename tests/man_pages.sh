#!/usr/bin/env bash
# The manual pages render without a warning, and hash-more(1) names every
# option that hash-more --help lists.
# Usage: man_pages.sh MAN_DIR COMMAND...  (COMMAND runs hash-more)
set -u
man_dir=$1
shift
. "$(dirname "$0")/check.sh"

for page in "$man_dir"/hash-more.1 "$man_dir"/__hash_more.3; do
    # The checks Debian's lintian makes of a page, and groff's own.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null
        LC_ALL=C.UTF-8 groff -t -ww -b -z -mandoc -Tutf8 "$page" 2>&1)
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
