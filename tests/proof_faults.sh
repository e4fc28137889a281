#!/usr/bin/env bash
# Shows that the checker is not vacuous: each fault of proof_faults.cases,
# and every shift count of the module made 4 more, is injected into a
# scratch copy of the module, compiled as the build compiles it, and given
# to scripts/prove.sh, which must answer with a counterexample; the real
# faulty library then runs that input (under the emulator, for a cross
# build) and must disagree with the hash's definition, or fault on a read
# past the bytes or a store to them. A change listed as equivalent must be
# proved instead.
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

"$cc" -std=c99 -O1 -o "$work/replay" "$source_dir/tests/proof_replay.c" -ldl ||
    { echo "cannot build the replay program"; exit 1; }

# One folder per fault: its module and a line saying what it is.
target=$("$cxx" -dumpmachine) || { echo "cannot ask $cxx for its target"; exit 1; }
/usr/bin/python3 - "$source_dir/lib/cur_hash.cpp" "$source_dir/tests/proof_faults.cases" "$work" "$target" <<'PY' || exit 1
import os, re, sys
module, table, work, target = sys.argv[1:]
text = open(module).read()
# The module's code alone: comments blanked, so that a fault never lands in one.
code = re.sub(r'//[^\n]*', lambda m: ' ' * len(m.group(0)), text)
# Occurrences are counted in __hash_more itself, or, for "x86-64 N", in the
# code before it, the pair loop, which only an x86-64 build compiles.
body = code.index('extern "C"')
x86_64 = target.startswith('x86_64')
faults = []
for line in open(table):
    if not line.strip() or line.startswith('#'):
        continue
    expect, nth, old, new = [f.strip() for f in line.rstrip('\n').split(' | ', 3)]
    region, _, nth = nth.rpartition(' ')
    if region not in ('', 'x86-64'):
        sys.exit('%s: "%s" is no occurrence: a number, or "x86-64" and a number' % (table, line.split(' | ')[1]))
    if region == 'x86-64' and not x86_64:
        continue
    at, end = (-1, body) if region == 'x86-64' else (body - 1, len(code))
    for _ in range(int(nth)):
        at = code.find(old, at + 1, end)
        if at < 0:
            sys.exit('%s: "%s" does not occur %s times in the code: the table is out of date' % (table, old, nth))
    where = 'occurrence %s%s' % (nth, ' in the pair loop' if region else '')
    faults.append((expect, '-', at, old, new.replace('\\n', '\n'), where))
# Every shift count in the function, and on x86-64 in the pair loop, 4
# more and 4 less: each shift is one group, and one of the two must be
# caught.
pairs = code.index('#if defined(__x86_64__)')
shifts = [body + m.start() for m in re.finditer(r'(<<|>>) (\d+)', code[body:])]
if x86_64:
    shifts += [pairs + m.start() for m in re.finditer(r'(<<|>>) (\d+)', code[pairs:body])]
for at in shifts:
    m = re.match(r'(<<|>>) (\d+)', code[at:])
    group = 'line %d, column %d' % (code.count('\n', 0, at) + 1, at - code.rindex('\n', 0, at))
    for d in (4, -4):
        if int(m.group(2)) + d >= 0:
            faults.append(('shift', group, at, m.group(0), '%s %d' % (m.group(1), int(m.group(2)) + d), group))
for n, (expect, group, at, old, new, where) in enumerate(faults, 1):
    os.makedirs('%s/%d' % (work, n))
    open('%s/%d/cur_hash.cpp' % (work, n), 'w').write(text[:at] + new + text[at + len(old):])
    open('%s/%d/what' % (work, n), 'w').write('%s\n%s\n%s -> %s (%s)\n' % (expect, group, old, new.replace('\n', ' '), where))
PY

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
    out=$(bash "$source_dir/scripts/prove.sh" "$dir/lib.so" 2>&1)
    status=$?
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
    local re='counterexample: start=(0x[0-9a-f]+) count=([0-9]+) bytes=([0-9a-f]*) \(the definition gives 0x([0-9a-f]+), the machine code (returns 0x([0-9a-f]+)|.*)\)'
    if [ $status != 1 ] || ! [[ $out =~ $re ]]; then
        echo "FAIL $n $what: the checker exits $status with no counterexample:"; echo "$out"; return
    fi
    local start=${BASH_REMATCH[1]} count=${BASH_REMATCH[2]} bytes=${BASH_REMATCH[3]}
    local definition=${BASH_REMATCH[4]} claimed=${BASH_REMATCH[6]} broken=${BASH_REMATCH[5]}
    local replay replay_status library replayed
    replay=$("${emulator[@]}" "$work/replay" "$dir/lib.so" "$start" "$count" "$bytes" 2>&1)
    replay_status=$?
    local input="start=$start count=$count bytes=$bytes"
    [ ${#bytes} -le 64 ] || input="start=$start count=$count bytes=${bytes:0:32}...${bytes: -8}"
    if [ $replay_status = 0 ]; then
        read -r library replayed <<<"$replay"
        if [ "$replayed" != "$definition" ]; then
            echo "FAIL $n $what: $input: the definition gives $replayed, the checker says $definition"
        elif [ "$library" = "$definition" ]; then
            echo "FAIL $n $what: $input: the library returns the definition's value $definition"
        elif [ -n "$claimed" ] && [ "$library" != "$claimed" ]; then
            echo "FAIL $n $what: $input: the library returns $library, the checker's model $claimed"
        else
            echo "fault $n $what: $input: the library returns $library, the definition $definition"
        fi
    elif [ -z "$claimed" ] && [ $replay_status -gt 128 ]; then
        echo "fault $n $what: $input: the library faults (status $replay_status); the checker: $broken"
    else
        echo "FAIL $n $what: $input: the replay exits $replay_status: $replay"
    fi
}

# As many at a time as there are processors: each is one process, and a
# fault whose proof goes round the loop takes the solver a minute or so.
jobs=$(nproc 2>/dev/null || echo 4)
running=0
for dir in "$work"/[0-9]*; do
    one "$dir" &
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
    "$refused refused as not modelled, $failed failed"
[ $failed = 0 ]
