#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that the checker refutes wrong machine code in time and with an
# input that replays: each patch below changes one instruction of a copy of
# the built library (a loop's entry or closing test, a count's shift), and
# scripts/prove.sh must exit 1 with a counterexample whose bytes lie where
# a replay can map them and that the patched library, run on it, gets
# wrong. Inputs the checker cannot decide must exit 2, never 0: a solver
# forced to give up, a truncated library, a path that is no file.
#   proof_refutes.sh SOURCE_DIR LIBRARY CC OBJDUMP [EMULATOR...]
set -u
[ $# -ge 4 ] || { echo "usage: $0 SOURCE_DIR LIBRARY CC OBJDUMP [EMULATOR...]" >&2; exit 2; }
source_dir=$1 library=$2 cc=$3 objdump=$4
shift 4
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
source "$source_dir/tests/proof_verdict.sh"
unset CUR_HASH_PROOF_TIMEOUT_MS
prove() { bash "$source_dir/scripts/prove.sh" "$@"; }

"$cc" -std=c99 -O1 -o "$work/replay" "$source_dir/tests/proof_replay.c" -ldl ||
    { echo "cannot build the replay program"; exit 1; }

# The patches, by ELF machine: a regular expression that the disassembly
# of an instruction, after that of the one before it and a ';', must match
# (operands as objdump writes them, spaces squeezed), the offset of the
# bytes to replace within that instruction, and the new bytes in hex. The
# first instruction of the text that matches is patched.
patches() {
    case $1 in
    20)  # 32-bit PowerPC
        cat <<'EOF'
loop entry bge made bgt | ^cmplw r[0-9]+,r[0-9]+;bge  | 0 | 4181
loop entry ble made blt | ^cmplw r[0-9]+,r[0-9]+;ble  | 0 | 4180
EOF
        ;;
    62)  # x86-64
        cat <<'EOF'
loop close jne made je | ^cmp %r[a-z0-9]+,%r[a-z0-9]+;jne  | 1 | 84
pair loop's last byte jbe made jb | ^cmp \$0x1,%rsi;jbe  | 0 | 72
EOF
        ;;
    esac
}

machine=$(od -An -tu1 -j18 -N2 "$library" | awk '{ print ($1 ? $1 : $2) }')
rows=$(patches "$machine")
[ -n "$rows" ] || { echo "no patches for ELF machine $machine"; exit 1; }

# patch LIBRARY OUT PATTERN OFFSET BYTES: writes the patched copy, through
# the file offsets of the loaded segments; says which instruction it was.
patch() {
    /usr/bin/python3 - "$objdump" "$@" <<'PY'
import re, struct, subprocess, sys
objdump, library, out, pattern, offset, new = sys.argv[1:]
text = subprocess.run([objdump, '-d', '--no-show-raw-insn', library],
                      capture_output=True, text=True, check=True).stdout
body = text.split('\nDisassembly of section .text:\n', 1)[1].split('\nDisassembly of section', 1)[0]
insns = []
for line in body.splitlines():
    m = re.match(r'\s*([0-9a-f]+):\s+(\S.*)', line)
    if m:
        insns.append((int(m.group(1), 16), ' '.join(m.group(2).split())))
hits = [(a, prev[1] + ';' + t) for prev, (a, t) in zip([(0, '')] + insns, insns)
        if re.search(pattern, prev[1] + ';' + t)]
if not hits:
    sys.exit('no instruction matches %r' % pattern)
address = hits[0][0] + int(offset)
blob = bytearray(open(library, 'rb').read())
wide, order = blob[4] == 2, '<' if blob[5] == 1 else '>'
if wide:
    phoff, = struct.unpack_from(order + 'Q', blob, 0x20)
    phentsize, phnum = struct.unpack_from(order + 'HH', blob, 0x36)
else:
    phoff, = struct.unpack_from(order + 'I', blob, 0x1c)
    phentsize, phnum = struct.unpack_from(order + 'HH', blob, 0x2a)
for k in range(phnum):
    at = phoff + k * phentsize
    if wide:
        kind, _, fileoff, vaddr, _, filesz = struct.unpack_from(order + 'IIQQQQ', blob, at)
    else:
        kind, fileoff, vaddr, _, filesz = struct.unpack_from(order + 'IIIII', blob, at)
    if kind == 1 and vaddr <= address < vaddr + filesz:
        where = address - vaddr + fileoff
        break
else:
    sys.exit('0x%x lies in no loaded segment' % address)
new = bytes.fromhex(new)
if blob[where:where + len(new)] == new:
    sys.exit('the patch at 0x%x changes nothing' % address)
blob[where:where + len(new)] = new
open(out, 'wb').write(blob)
print('0x%x (%s)' % (hits[0][0], hits[0][1]))
PY
}

# replay LIBRARY START COUNT HEXBYTES DATA: the library's value and the
# definition's, from the replay program, with the address where it takes
# one; a run that does not end is stopped.
replay() {
    local out status
    out=$(timeout 60 "${emulator[@]}" "$work/replay" "$@" 2>&1)
    status=$?
    if [ $status = 2 ] && [[ $out == usage:* ]]; then
        out=$(timeout 60 "${emulator[@]}" "$work/replay" "${@:1:4}" 2>&1)
        status=$?
    fi
    printf '%s\n' "$out"
    return $status
}

failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
re='^counterexample: start=(0x[0-9a-f]{8}) count=([0-9]+) bytes=([0-9a-f]*) data=0x([0-9a-f]+) \(the definition gives 0x([0-9a-f]{8}), the machine code (returns 0x([0-9a-f]{8})|breaks a promise at .*)\)$'
n=0
while IFS='|' read -r what pattern offset bytes; do
    n=$((n + 1))
    what=$(echo $what) pattern=${pattern# } pattern=${pattern% } offset=$(echo $offset) bytes=$(echo $bytes)
    lib=$work/patched$n.so
    where=$(patch "$library" "$lib" "$pattern" "$offset" "$bytes") || { fail "$what: cannot patch: $where"; continue; }
    began=$SECONDS
    out=$(prove "$lib" 2>&1)
    status=$?
    line=$(grep '^counterexample: ' <<<"$out")
    if [ $status != 1 ] || ! [[ $line =~ $re ]]; then
        fail "$what at $where: prove.sh exits $status without a counterexample line:"
        echo "$out"
        continue
    fi
    start=${BASH_REMATCH[1]} count=${BASH_REMATCH[2]} hex=${BASH_REMATCH[3]} data=${BASH_REMATCH[4]}
    definition=${BASH_REMATCH[5]} returns=${BASH_REMATCH[7]}
    if (( 16#$data < 0x30000000 || 16#$data + count > 0x30100000 )); then
        fail "$what: the bytes are at 0x$data, outside the range a replay maps: $line"
        continue
    fi
    result=$(replay "$lib" "$start" "$count" "$hex" "0x$data")
    replayed=$?
    if [ $replayed = 0 ]; then
        if verdict=$(replay_verdict "$result" "$definition" "$returns"); then
            echo "refuted $what at $where in $((SECONDS - began)) s: $line; replayed: $verdict"
        else
            fail "$what: $verdict: $line"
        fi
    elif [ -z "$returns" ] && { [ $replayed = 124 ] || [ $replayed -gt 128 ]; }; then
        echo "refuted $what at $where in $((SECONDS - began)) s: $line; replayed: status $replayed"
    else
        fail "$what: the replay exits $replayed: $result; the checker: $line"
    fi
done <<<"$rows"

# must_not_prove WHAT PROVE-ARGUMENTS...: prove.sh must exit 2, saying it
# cannot prove, and must not say proved.
must_not_prove() {
    local what=$1 out status
    shift
    out=$("$@" 2>&1)
    status=$?
    if [ $status != 2 ] || ! grep -q 'cannot prove\|Traceback\|cannot import' <<<"$out" || grep -q '  proved:' <<<"$out"; then
        fail "$what: prove.sh exits $status:"
        echo "$out"
    else
        echo "refused $what: $(tail -n 1 <<<"$out")"
    fi
}
must_not_prove 'a solver forced to give up' env CUR_HASH_PROOF_TIMEOUT_MS=1 bash "$source_dir/scripts/prove.sh" "$library"
size=$(stat -L -c %s "$library")
for keep in 64 $((size / 2)) $((size - 1)); do
    head -c "$keep" "$library" >"$work/truncated.so"
    must_not_prove "the library cut to $keep bytes" prove "$work/truncated.so"
done
mkdir "$work/folder.so"
must_not_prove 'a folder' prove "$work/folder.so"

[ $failed = 0 ] || { echo "$failed failed"; exit 1; }
echo "all refuted or refused"
