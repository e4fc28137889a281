#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Libraries whose __hash_more is a correct byte loop with one fault that
# only the machine code shows: a 32-bit shift by 0 that must still clear the
# upper half of its register, and a loop that closes with a jne carrying an
# operand-size prefix (the processor truncates the target to 16 bits). The
# checker must refute or refuse each (exit 1 or 2), and prove the loop
# without the fault (exit 0), so that the fault is what it catches. A loop
# with an instruction that the two decoders read differently is refused.
#   bash tests/proof_x86_64_faults.sh SOURCE-DIR C-COMPILER
set -u
root=$1
cc=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# $1: the file; $2: what goes before the ret; $3: the loop's closing branch.
fixture() {
    cat >"$1" <<EOF
	.intel_syntax noprefix
	.text
	.globl __hash_more
	.type __hash_more, @function
__hash_more:
	mov eax, edx
	lea r11, [rdi+rsi]
	test rsi, rsi
	je .Ldone
.Lloop:
	movzx ecx, BYTE PTR [rdi]
	add rdi, 1
	shl eax, 4
	add eax, ecx
	mov ecx, eax
	and ecx, 0xf0000000
	mov edx, ecx
	shr edx, 24
	xor eax, edx
	xor eax, ecx
	cmp rdi, r11
	$3
.Ldone:
	$2
	ret
	.size __hash_more, .-__hash_more
	.section .note.GNU-stack,"",@progbits
EOF
}

# The upper half of r11 (a pointer), added to the result when the model
# keeps it across the shift by 0: mov r9,r11; shl r9d,0 (as bytes, so that
# no assembler drops it); xor r9,r11; shr r9,32; add eax,r9d.
shift0='mov r9, r11; .byte 0x41, 0xc1, 0xe1, 0x00; xor r9, r11; shr r9, 32; add eax, r9d'
# movsxd eax,eax, which one decoder reads as a sign extension to rax: a
# correct library, which the checker must refuse, not refute.
movsxd='.byte 0x63, 0xc0'
# jne .Lloop with a 0x66 prefix: 66 75 rel8.
data16='.byte 0x66, 0x75, .Lloop - . - 1'
# jb .Lloop in its near form with a 0x66 prefix: 66 0f 82 rel16.
data16_near='.byte 0x66, 0x0f, 0x82; .short .Lloop - . - 2'

failed=0
# name, wanted statuses, tail, branch
while IFS='|' read -r name wanted tail branch; do
    file=$tmp/${name// /-}
    fixture "$file.s" "$tail" "$branch"
    if ! "$cc" -shared -nostdlib -o "$file.so" "$file.s" 2>"$file.log"; then
        echo "$name: the fixture does not assemble:"
        cat "$file.log"
        failed=1
        continue
    fi
    out=$(bash "$root/scripts/prove.sh" "$file.so" 2>&1)
    status=$?
    last=$(printf '%s\n' "$out" | tail -n 1)
    case " $wanted " in
        *" $status "*) echo "$name: exit $status as it must be: ${last#"$tmp/"}" ;;
        *)
            echo "$name: exit $status, where it must be one of $wanted:"
            printf '%s\n' "$out"
            failed=1
            ;;
    esac
done <<EOF
correct loop|0||jne .Lloop
shift by 0 keeps the upper half|1 2|$shift0|jne .Lloop
data16 jne closes the loop|1 2||$data16
data16 jb rel16 closes the loop|1 2||$data16_near
decoders disagree|2|$movsxd|jne .Lloop
EOF
exit $failed
