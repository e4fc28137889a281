#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that the checker is not vacuous: each fault of proof_faults.cases,
# and every shift count of the module made 4 more, is injected into a
# scratch copy of the module, compiled as the build compiles it, and given
# to scripts/prove.sh, which must answer with a counterexample; the real
# faulty library then runs that input (under the emulator, for a cross
# build) and must disagree with the hash's definition, or, where the checker
# says the code breaks a promise, fault, hang, or give back a callee-saved
# register changed. A change listed as equivalent must be proved instead.
# The faulty copies are written by proof_faults.py.
#   proof_faults.sh SOURCE_DIR CXX CC "CXXFLAGS" [EMULATOR...]
set -u
[ $# -ge 4 ] || { echo "usage: $0 SOURCE_DIR CXX CC CXXFLAGS [EMULATOR...]" >&2; exit 2; }
source_dir=$1 cxx=$2 cc=$3
read -r -a cxxflags <<<"$4"
shift 4
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
source "$source_dir/tests/proof_verdict.sh"

"$cc" -std=c99 -O1 -o "$work/replay" "$source_dir/tests/proof_replay.c" -ldl ||
    { echo "cannot build the replay program"; exit 1; }

# One folder per fault: its module and a line saying what it is. An
# unoptimised build compiles no target's own loops, so it gets no rows for
# them.
target=$("$cxx" -dumpmachine) || { echo "cannot ask $cxx for its target"; exit 1; }
"$cxx" "${cxxflags[@]}" -dM -E -x c++ /dev/null | grep -q '^#define __OPTIMIZE__ ' || target=generic
/usr/bin/python3 "$source_dir/tests/proof_faults.py" "$source_dir/lib/cur_hash.cpp" \
    "$source_dir/tests/proof_faults.cases" "$work" "$target" || exit 1

cp "$source_dir/lib/cur_hash.h" "$work/"

# one DIR: compiles, proves and replays one fault; writes DIR/result, its
# first word the outcome: fault (caught and shown on the library),
# equivalent (proved, as listed), refused (the checker cannot model the
# code) or FAIL.
one() {
    local dir=$1 n=${1##*/} expect group what out status
    { read -r expect; read -r group; read -r what; } <"$dir/what"
    exec >"$dir/result" 2>&1
    if ! "$cxx" "${cxxflags[@]}" -I"$work" -shared -nostdlib -o "$dir/lib.so" "$dir/cur_hash.cpp" 2>"$dir/cc.log"; then
        echo "FAIL $n $what: does not compile"; cat "$dir/cc.log"; return
    fi
    # A fault that makes the checker go round forever fails its row. The
    # slowest rows, each an equivalent change's whole proof, take up to
    # eleven minutes with every processor busy: the limit leaves room for
    # a slower machine.
    out=$(timeout --foreground 1200 bash "$source_dir/scripts/prove.sh" "$dir/lib.so" 2>&1)
    status=$?
    if [ $status = 124 ]; then
        echo "FAIL $n $what: the checker has not answered in 1200 s"; return
    fi
    if [ "$expect" = equivalent ]; then
        if [ $status = 0 ]; then
            echo "equivalent $n $what: proved"
        else
            echo "FAIL $n $what: listed as equivalent, but the checker exits $status:"; echo "$out"
        fi
        return
    fi
    if [ $status = 2 ]; then
        echo "refused $n $what: $(tail -n 1 <<<"$out")"; return
    fi
    local re='counterexample: start=(0x[0-9a-f]+) count=([0-9]+) bytes=([0-9a-f]*)( data=(0x[0-9a-f]+))? \(the definition gives 0x([0-9a-f]+), the machine code (returns 0x([0-9a-f]+)|.*)\)'
    if [ $status != 1 ] || ! [[ $out =~ $re ]]; then
        echo "FAIL $n $what: the checker exits $status with no counterexample:"; echo "$out"; return
    fi
    local start=${BASH_REMATCH[1]} count=${BASH_REMATCH[2]} bytes=${BASH_REMATCH[3]} data=${BASH_REMATCH[5]}
    local definition=${BASH_REMATCH[6]} claimed=${BASH_REMATCH[8]} broken=${BASH_REMATCH[7]}
    local replay replay_status verdict
    # The replay gets a time limit too: a library may loop forever on the
    # input, which is a broken promise like a fault.
    replay=$(timeout --foreground 60 "${emulator[@]}" "$work/replay" "$dir/lib.so" "$start" "$count" "$bytes" $data 2>&1)
    replay_status=$?
    local input="start=$start count=$count bytes=$bytes${data:+ data=$data}"
    [ ${#bytes} -le 64 ] || input="start=$start count=$count bytes=${bytes:0:32}...${bytes: -8}${data:+ data=$data}"
    if [ $replay_status = 0 ]; then
        if verdict=$(replay_verdict "$replay" "$definition" "$claimed"); then
            [ -n "$claimed" ] || verdict="$verdict; the checker: $broken"
            echo "fault $n $what: $input: $verdict"
        else
            echo "FAIL $n $what: $input: $verdict"
        fi
    elif [ -z "$claimed" ] && [ $replay_status -gt 128 ]; then
        echo "fault $n $what: $input: the library faults (status $replay_status); the checker: $broken"
    elif [ -z "$claimed" ] && [ $replay_status = 124 ]; then
        echo "fault $n $what: $input: the library has not returned in 60 s; the checker: $broken"
    else
        echo "FAIL $n $what: $input: the replay exits $replay_status: $replay"
    fi
}

began=$SECONDS
# As many at a time as there are processors: each is one process, and a
# fault whose proof goes round the loop takes the solver a minute or so.
jobs=$(nproc 2>/dev/null || echo 4)
running=0
for dir in "$work"/[0-9]*; do
    # one sends the subshell's output to the row's result: its time too.
    { row_began=$SECONDS; one "$dir"; echo "  in $((SECONDS - row_began)) s"; } &
    running=$((running + 1))
    if [ $running -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0 faults=0 equivalents=0 refused=0
declare -A caught
for n in $(ls "$work" | grep -E '^[0-9]+$' | sort -n); do
    dir=$work/$n
    { read -r expect; read -r group; } <"$dir/what"
    cat "$dir/result"
    case $(head -c 5 "$dir/result") in
    fault) faults=$((faults + 1)); [ "$group" = - ] || caught[$group]=1 ;;
    equiv) equivalents=$((equivalents + 1)) ;;
    refus)
        refused=$((refused + 1))
        # A refusal counts only as a shift's other half: its group must still catch.
        [ "$group" != - ] || failed=$((failed + 1))
        ;;
    *) failed=$((failed + 1)) ;;
    esac
done
for n in $(ls "$work" | grep -E '^[0-9]+$'); do
    { read -r expect; read -r group; } <"$work/$n/what"
    if [ "$group" != - ] && [ -z "${caught[$group]:-}" ]; then
        echo "FAIL: neither change of the shift at $group is caught"
        caught[$group]=0
        failed=$((failed + 1))
    fi
done
echo "$faults faults caught and shown on the library, $equivalents equivalent changes proved," \
    "$refused refused as not modelled, $failed failed, in $((SECONDS - began)) s"
[ $failed = 0 ]
