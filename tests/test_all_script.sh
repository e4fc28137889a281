#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test-all.sh itself, on a copy of the tree: a leg whose build
# fails is counted as failed in its summary line and in the total, and makes
# the script exit non-zero; a leg that is only skipped (the packages, outside
# a git checkout) leaves the exit status 0; interrupted or stopped, it stops
# the package checks that it runs in the background and the command that a
# leg runs. The script installs nothing here (apt-get is a stub that
# fails): where something it needs is missing, this skips (77).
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

# Interrupted or stopped while the package checks run in the background,
# or while a leg runs a command, the script stops them and what they
# started, and exits with the signal's status: sent to its process group,
# as a terminal sends it, or to the script alone, as a supervisor may. Here
# the package checks and cmake are stubs in a git copy of the tree, each
# starting a child and waiting for it, and writing both numbers down.
stub=$work/stub
mkdir "$stub"
tar -C "$tree" -cf - . | tar -C "$stub" -xf -
sed -i 1d "$stub/CMakeLists.txt"
mkdir "$work/stub-bin"
for file in "$stub/tests/debian_packages.sh" "$stub/tests/debian_chroot.sh" "$work/stub-bin/cmake"; do
    printf '#!/bin/sh\nsleep 300 &\necho "$$ $!" >>"$STUB_PIDS"\nwait\n' >"$file"
done
chmod +x "$work/stub-bin/cmake"
printf '#!/bin/sh\nmkdir -p "$2"\n' >"$stub/scripts/package.sh"
GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -C "$stub" init -q || fail "git init"
# SIGNAL:STATUS:TO:LEG:JOBS, TO the script's process group or the script
# alone, while LEG runs JOBS stubs.
for case in INT:130:group:packages:2 TERM:143:group:packages:2 INT:130:group:host:1 TERM:143:script:host:1; do
    IFS=: read -r signal want to leg jobs <<<"$case"
    name="SIG$signal to the $to, in the $leg leg"
    export STUB_PIDS=$work/$signal-$to-$leg.pids
    : >"$STUB_PIDS"
    # In a session of its own, as a terminal's foreground job is, and with
    # SIGINT as a terminal leaves it, not ignored as for a background job.
    PATH=$work/stub-bin:$work/bin:$PATH /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' bash "$stub/scripts/test-all.sh" --leg "$leg" >"$work/$signal-$to-$leg.log" 2>&1 &
    script=$!
    for _ in $(seq 100); do
        [ "$(wc -l <"$STUB_PIDS")" -lt "$jobs" ] || break
        sleep 0.1
    done
    if grep -qE '^(missing packages|could not install):? ' "$work/$signal-$to-$leg.log"; then
        kill -KILL -- "-$script" 2>/dev/null
        cat "$work/$signal-$to-$leg.log"
        exit 77
    fi
    [ "$(wc -l <"$STUB_PIDS")" = "$jobs" ] || fail "$name: the stubs have not started"
    if [ "$to" = group ]; then
        kill -"$signal" -- "-$script"
    else
        kill -"$signal" "$script"
    fi
    # It must end soon: the stubs' children would sleep for minutes.
    for _ in $(seq 300); do
        kill -0 "$script" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$script" 2>/dev/null; then
        fail "$name: the script has not ended in a minute"
        kill -KILL -- "-$script" $(cat "$STUB_PIDS") 2>/dev/null
    fi
    status=0
    wait "$script" || status=$?
    [ "$status" = "$want" ] || fail "$name: exit $status, not $want"
    # A loaded machine may take a while to end them.
    for _ in $(seq 100); do
        left=$(for pid in $(cat "$STUB_PIDS"); do kill -0 "$pid" 2>/dev/null && echo "$pid"; done)
        [ -n "$left" ] || break
        sleep 0.2
    done
    if [ -n "$left" ]; then
        fail "$name: the stubs' processes $(echo $left) still run"
        kill -KILL $left 2>/dev/null
    else
        echo "$name: exit $status, the stubs' $(wc -w <"$STUB_PIDS") processes stopped"
    fi
done

[ "$failures" = 0 ] || { cat "$work/failing.log" "$work/skipped.log" "$work"/*.log; exit 1; }
tail -n 1 "$work/failing.log" "$work/skipped.log"
