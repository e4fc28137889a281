#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test-all.sh itself, on a copy of the tree: a leg whose build
# fails is counted as failed in its summary line and in the total, and makes
# the script exit non-zero; a leg that is only skipped (the packages, outside
# a git checkout) leaves the exit status 0. The script installs nothing
# here (apt-get is a stub that fails): where something it needs is missing,
# this skips (77).
# Usage: test_all_script.sh SOURCE_DIR
set -u
source_dir=$1
. "$(dirname "$0")/check.sh"

tree=$work/tree
mkdir "$tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
sed -i '1i message(FATAL_ERROR "this leg is meant to fail")' "$tree/CMakeLists.txt"
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/apt-get"
chmod +x "$work/bin/apt-get"

# run LOG ARGS...: the script's exit status, its output in LOG.
run() {
    local log=$1
    shift
    PATH=$work/bin:$PATH bash "$tree/scripts/test-all.sh" "$@" >"$log" 2>&1
    status=$?
    if grep -qE '^(missing packages|could not install):? ' "$log"; then
        cat "$log"
        exit 77
    fi
}

run "$work/failing.log" --leg host
if [ "$status" = 0 ]; then
    fail "a leg whose build fails: exit 0"
else
    echo "a leg whose build fails: exit $status"
fi
grep -qx 'host: 0 passed, 0 skipped, 1 failed ([0-9]* s)' "$work/failing.log" ||
    fail "a leg whose build fails: its summary line does not count it"
grep -qx 'total: 0 passed, 0 skipped, 1 failed' "$work/failing.log" ||
    fail "a leg whose build fails: the total does not count it"

run "$work/skipped.log" --leg packages
[ "$status" = 0 ] || fail "a leg that is skipped: exit $status"
grep -qE '^packages: 0 passed, [1-9][0-9]* skipped, 0 failed' "$work/skipped.log" ||
    fail "a leg that is skipped: its summary line does not say so"

[ "$failures" = 0 ] || { cat "$work/failing.log" "$work/skipped.log"; exit 1; }
tail -n 1 "$work/failing.log" "$work/skipped.log"
