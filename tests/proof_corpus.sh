#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves each library of tests/corpus, the module as compilers this suite
# does not have built it (tests/corpus/make.sh, BUILD.txt beside each), at
# most JOBS at a time (4 by default). Prints each one's summary line, exit
# status and time; fails unless every one exits 0, a refusal (2) as much as
# a counterexample (1). Needs no compiler.
#   proof_corpus.sh SOURCE_DIR [JOBS]
set -u
[ $# -ge 1 ] || { echo "usage: $0 SOURCE_DIR [JOBS]" >&2; exit 2; }
source_dir=$1 jobs=${2:-4}
. "$source_dir/tests/check.sh"
export LC_ALL=C

mapfile -t libraries < <(cd "$source_dir/tests/corpus" && ls -d */libcur_hash.so 2>/dev/null | sort)
[ ${#libraries[@]} -gt 0 ] || { fail "tests/corpus holds no library"; exit 1; }
for library in "${libraries[@]}"; do
    [ -s "$source_dir/tests/corpus/${library%/*}/BUILD.txt" ] || fail "${library%/*} has no BUILD.txt"
done

# one NAME: proves NAME/libcur_hash.so into $work/NAME.log, its last line
# the exit status and the seconds taken.
one() {
    local name=$1 began status took
    began=$(date +%s%N)
    bash "$source_dir/scripts/prove.sh" "$source_dir/tests/corpus/$name/libcur_hash.so" >"$work/$name.log" 2>&1
    status=$?
    took=$((($(date +%s%N) - began) / 100000000))
    echo "status $status $((took / 10)).$((took % 10))" >>"$work/$name.log"
}
export -f one
export source_dir work
began=$SECONDS
printf '%s\n' "${libraries[@]%/*}" | xargs -P "$jobs" -I{} bash -c 'one "$1"' sh {}

for name in "${libraries[@]%/*}"; do
    log=$work/$name.log
    read -r _ status seconds < <(tail -n 1 "$log")
    compiler=$(sed -n 's/^Compiler: //p' "$source_dir/tests/corpus/$name/BUILD.txt")
    # The checker's last line: its summary, a counterexample or a refusal.
    summary=$(sed '$d' "$log" | tail -n 1)
    printf '%s (%s): exit %s in %s s\n    %s\n' "$name" "$compiler" "$status" "$seconds" "${summary#"${summary%%[! ]*}"}"
    if [ "$status" != 0 ]; then
        sed '$d' "$log" | tail -n 20
        fail "$name: prove.sh exited $status"
    fi
done
echo "${#libraries[@]} libraries in $((SECONDS - began)) s, at most $jobs at a time"
[ "$failures" = 0 ]
