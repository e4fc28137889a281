#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# hash-more -c reading its list from a terminal: an entry that names the
# terminal under another name (/dev/tty is another inode than the pty the
# list comes from) is improperly formatted and not read, so the entries
# after it are still checked. Skips (77) without script(1) to give the tool
# a terminal.
# Usage: hash_more_terminal.sh COMMAND...  (COMMAND runs hash-more)
set -u
tool=("$@")
. "$(dirname "$0")/check.sh"
export LC_ALL=C
unset LANGUAGE

script -qec 'test -t 0' /dev/null </dev/null >/dev/null 2>&1 ||
    { echo "script(1) cannot give a terminal here: no terminal to read a list from"; exit 77; }
cd "$work" || exit 1
printf -v command '%q ' "${tool[@]}"
# The lines are typed one at a time; two end-of-file characters end the
# list, and before the change the first ended what /dev/tty read instead.
# 0d135cea is the value of what the terminal would then have given.
(
    sleep 1
    printf '0d135cea  /dev/tty\n'
    sleep 1
    printf 'deadbeef  f\n'
    sleep 1
    printf '\004'
    sleep 1
    printf '\004'
) | script -qec "${command}-c -w" /dev/null >"$work/out" 2>&1
status=$?
tr -d '\r' <"$work/out" >"$work/report"
cat "$work/report"
grep -qxF "hash-more: 'standard input': 1: improperly formatted CUR_HASH checksum line" "$work/report" ||
    fail "the /dev/tty entry is not improperly formatted"
grep -q '/dev/tty: ' "$work/report" && fail "the /dev/tty entry was checked"
grep -qx 'f: FAILED open or read' "$work/report" || fail "the entry after /dev/tty was not checked"
[ "$status" = 1 ] || fail "exit $status, expected 1"
[ "$failures" = 0 ]
