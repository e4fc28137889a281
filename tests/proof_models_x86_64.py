# SPDX-License-Identifier: MIT
"""The checker's x86-64 decoder and instruction semantics against
independent ones: every instruction form it models, hand-encoded, is run
on random and boundary register and flag states under Unicorn and through
the checker's own decoding and concrete semantics, and every register and
every flag the model defines must agree. Forms the model must refuse are
checked to be refused, and every instruction of the library given is
decoded by both Capstone and objdump, which must agree.

usage: proof_models_x86_64.py [LIBRARY]
Exit status 0 when all agree, 1 on a disagreement, 77 when Capstone,
Unicorn or z3 cannot be imported.
"""

import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'proof'))

try:
    import capstone  # noqa: F401
    import unicorn
    import unicorn.x86_const as U
    import z3
except ImportError as e:
    print('skipped: %s' % e)
    sys.exit(77)

import elf as elfmod  # noqa: E402
import prove  # noqa: E402
import x86_64  # noqa: E402
import x86_decode  # noqa: E402
from executor import CannotModel, Context, State, Violation  # noqa: E402

# Each form at an address of its own, so that no emulator's cache of
# translated code can run an earlier form's bytes.
CODE = 0x100000
SLOT = 32
DATA = 0x800000
STACK = 0x900000
PAGE = 0x1000
NAMES = ['rax', 'rcx', 'rdx', 'rbx', 'rsp', 'rbp', 'rsi', 'rdi'] + ['r%d' % n for n in range(8, 16)]
UREG = {n: getattr(U, 'UC_X86_REG_' + n.upper()) for n in NAMES}
FLAG_BITS = {'cf': 0, 'pf': 2, 'af': 4, 'zf': 6, 'sf': 7, 'of': 11}
RSP = STACK + PAGE // 2
M64 = (1 << 64) - 1

# Register numbers in the encodings.
RAX, RCX, RDX, RBX, RSP_, RBP, RSI, RDI = range(8)
R8, R9, R10, R11, R12, R13, R14, R15 = range(8, 16)


def modrm(mod, reg, rm):
    return bytes([(mod << 6) | ((reg & 7) << 3) | (rm & 7)])


def rex(size, reg=0, rm=0, index=0, force=False):
    r = 0x40 | (8 if size == 64 else 0) | (4 if reg >= 8 else 0) | (2 if index >= 8 else 0) | (1 if rm >= 8 else 0)
    return bytes([r]) if r != 0x40 or force else b''


def osize(size):
    return b'\x66' if size == 16 else b''


def rr(op, size, reg, rm, tail=b'', force_rex=False):
    """op with a register r/m operand."""
    return osize(size) + rex(size, reg, rm, force=force_rex) + op + modrm(3, reg, rm) + tail


def rm_mem(op, size, reg, tail=b'', sib=False):
    """op with a memory operand: [rdi+disp8], or [rdi+rsi*4+disp8]."""
    if sib:
        return osize(size) + rex(size, reg) + op + modrm(1, reg, 4) + bytes([(2 << 6) | (RSI << 3) | RDI]) + b'\xf8' + tail
    return osize(size) + rex(size, reg) + op + modrm(1, reg, RDI) + b'\x10' + tail


def imm(value, size):
    return (value & ((1 << size) - 1)).to_bytes(size // 8, 'little')


WIDTHS = (8, 16, 32, 64)
PAIRS = {8: [(RCX, RAX), (RSP_, RDX), (R9, R10)], 16: [(RCX, RAX), (R11, R9)],
         32: [(RCX, RAX), (RDX, R9), (R14, RBX)], 64: [(RCX, RAX), (R10, RSI), (RDX, R15)]}


def forms():
    """(kind, bytes, reads memory) of every form the model must reproduce."""
    out = []

    def add(kind, code, mem=False):
        out.append((kind, code, mem))
    alu = ['add', 'or', 'adc', 'sbb', 'and', 'sub', 'xor', 'cmp']
    for digit, name in enumerate(alu):
        for w in WIDTHS:
            b = 0 if w == 8 else 1
            for reg, rm in PAIRS[w]:
                add('%s r%d, r%d' % (name, w, w), rr(bytes([digit * 8 + b]), w, reg, rm))
                add('%s r%d, r/m%d' % (name, w, w), rr(bytes([digit * 8 + 2 + b]), w, rm, reg))
            iw = 8 if w == 8 else min(w, 32)
            for value in (0, 1, 0x7f, 0x80, -1, 0x12345678):
                add('%s r%d, imm' % (name, w), rr(bytes([0x80 + b]), w, digit, RCX, imm(value, iw)))
            if w != 8:
                for value in (1, -1, 0x7f, -128):
                    add('%s r%d, imm8' % (name, w), rr(b'\x83', w, digit, R9, imm(value, 8)))
            add('%s r%d, mem' % (name, w), rm_mem(bytes([digit * 8 + 2 + b]), w, RAX), True)
            add('%s r%d, mem sib' % (name, w), rm_mem(bytes([digit * 8 + 2 + b]), w, R11, sib=True), True)
        add('%s ah, cl' % name, bytes([digit * 8]) + modrm(3, RCX, 4))
        add('%s bh, dh' % name, bytes([digit * 8 + 2]) + modrm(3, 7, 6))
    for w in WIDTHS:
        b = 0 if w == 8 else 1
        for reg, rm in PAIRS[w]:
            add('test r%d, r%d' % (w, w), rr(bytes([0x84 + b]), w, reg, rm))
            add('mov r%d, r%d' % (w, w), rr(bytes([0x88 + b]), w, reg, rm))
            add('xchg r%d, r%d' % (w, w), rr(bytes([0x86 + b]), w, reg, rm))
        add('test mem, r%d' % w, rm_mem(bytes([0x84 + b]), w, RDX), True)
        add('mov r%d, mem' % w, rm_mem(bytes([0x8a + b]), w, RCX), True)
        add('mov r%d, mem sib' % w, rm_mem(bytes([0x8a + b]), w, R8, sib=True), True)
        iw = 8 if w == 8 else min(w, 32)
        for value in (0, 0x80, -1):
            add('test r%d, imm' % w, rr(bytes([0xf6 + b]), w, 0, RBX, imm(value, iw)))
            add('mov r/m%d, imm' % w, rr(bytes([0xc6 + b]), w, 0, R12, imm(value, iw)))
        for digit, name in ((0, 'inc'), (1, 'dec')):
            add('%s r%d' % (name, w), rr(bytes([0xfe + b]), w, digit, RDX))
        for digit, name in ((2, 'not'), (3, 'neg')):
            add('%s r%d' % (name, w), rr(bytes([0xf6 + b]), w, digit, R13))
    add('mov ah, cl', b'\x88' + modrm(3, RCX, 4))
    add('mov dh, ch', b'\x8a' + modrm(3, 6, 5))
    add('mov sil, dil', rr(b'\x88', 8, RDI, RSI, force_rex=True))
    add('mov r32, imm32', b'\xb9' + imm(0x89abcdef, 32))
    add('mov r64, imm32 sign-extended', b'\x48\xc7\xc1' + imm(-5, 32))
    add('movabs r64, imm64', b'\x49\xbb' + imm(0x8877665544332211, 64))
    add('mov r8, imm8', b'\xb4\x80')
    add('mov r16, imm16', b'\x66\xbe\x34\x92')
    add('xchg eax, r32', b'\x91')
    add('xchg eax, r8d', b'\x41\x90')
    add('xchg r32, r32 same', b'\x87\xc9')
    for w in (16, 32, 64):
        for opc, name, sw in ((b'\x0f\xb6', 'movzx', 8), (b'\x0f\xb7', 'movzx', 16),
                              (b'\x0f\xbe', 'movsx', 8), (b'\x0f\xbf', 'movsx', 16)):
            if sw >= w:
                continue
            for reg, rm in PAIRS[w]:
                add('%s r%d, r%d' % (name, w, sw), rr(opc, w, reg, rm))
            add('%s r%d, mem%d' % (name, w, sw), rm_mem(opc, w, RDX), True)
        add('movzx r%d, ah or spl' % w, osize(w) + (b'\x48' if w == 64 else b'') + b'\x0f\xb6' + modrm(3, RCX, 4))
        add('movsx r%d, bh or dil' % w, osize(w) + (b'\x48' if w == 64 else b'') + b'\x0f\xbe' + modrm(3, RDX, 7))
        add('lea r%d, [base+index*4+disp]' % w,
            osize(w) + rex(w, RCX, RDI, RSI) + b'\x8d' + modrm(1, RCX, 4) + bytes([(2 << 6) | (RSI << 3) | RDI]) + b'\xf8')
        add('lea r%d, [r9+r10*8+disp32]' % w,
            osize(w) + rex(w, RAX, R9, R10) + b'\x8d' + modrm(2, RAX, 4) + bytes([(3 << 6) | (2 << 3) | 1])
            + imm(0x87654321, 32))
        add('imul r%d, r/m%d' % (w, w), rr(b'\x0f\xaf', w, RAX, RCX))
        add('imul r%d, r/m%d, imm8' % (w, w), rr(b'\x6b', w, RDX, R8, imm(-7, 8)))
        add('imul r%d, r/m%d, imm' % (w, w), rr(b'\x69', w, R9, RBX, imm(0x12345, min(w, 32))))
        add('imul r%d, mem' % w, rm_mem(b'\x0f\xaf', w, RBX), True)
        for cc in range(16):
            add('cmov%x r%d' % (cc, w), rr(bytes([0x0f, 0x40 + cc]), w, RAX, RDX))
    add('movsxd r64, r32', rr(b'\x63', 64, RAX, RCX))
    add('movsxd r64, mem32', rm_mem(b'\x63', 64, R10), True)
    add('cmov r32, mem', rm_mem(b'\x0f\x44', 32, RCX), True)
    for cc in range(16):
        add('set%x r8' % cc, bytes([0x0f, 0x90 + cc]) + modrm(3, 0, RAX))
        add('set%x ah' % cc, bytes([0x0f, 0x90 + cc]) + modrm(3, 0, 4))
        add('set%x r8b' % cc, b'\x41' + bytes([0x0f, 0x90 + cc]) + modrm(3, 0, R8))
        add('j%x rel8' % cc, bytes([0x70 + cc, 0x10]))
        add('j%x rel32' % cc, bytes([0x0f, 0x80 + cc]) + imm(-0x40, 32))
    add('jmp rel8', b'\xeb\xf0')
    add('jmp rel32', b'\xe9' + imm(0x200, 32))
    add('bswap r32', b'\x0f\xca')
    add('bswap r64', b'\x49\x0f\xc9')
    add('cdqe', b'\x48\x98')
    add('cwde', b'\x98')
    for code in (b'\x90', b'\x66\x90', b'\x0f\x1f\x00', b'\x0f\x1f\x44\x00\x00',
                 b'\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00', b'\xf3\x0f\x1e\xfa'):
        add('nop %s' % code.hex(), code)
    add('push r64', b'\x53')
    add('push r64 rex', b'\x41\x56')
    add('pop r64', b'\x5d')
    add('pop r64 rex', b'\x41\x5c')
    add('ret', b'\xc3')
    add('rep ret', b'\xf3\xc3')
    # Shifts and rotates, each count an encoding of its own.
    shifts = [(0, 'rol'), (1, 'ror'), (4, 'shl'), (5, 'shr'), (7, 'sar')]
    for w in WIDTHS:
        b = 0 if w == 8 else 1
        for digit, name in shifts:
            for n in (0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 255):
                add('%s r%d, imm' % (name, w), rr(bytes([0xc0 + b]), w, digit, [RAX, R9][n & 1], bytes([n])))
            add('%s r%d, 1' % (name, w), rr(bytes([0xd0 + b]), w, digit, RSI))
            add('%s r%d, cl' % (name, w), rr(bytes([0xd2 + b]), w, digit, RDX))
            add('%s r%d, cl same' % (name, w), rr(bytes([0xd2 + b]), w, digit, RCX))
    return out


# Forms the model must refuse: prefixes it gives no meaning, addresses it
# does not model, instructions the two decoders read differently.
REFUSED = [
    ('data16 jne', b'\x66\x75\xd7'),
    ('data16 ja rel16', b'\x66\x0f\x87\x10\x00'),
    ('data16 ret', b'\x66\xc3'),
    ('data16 call', b'\x66\xe8\x00\x00'),
    ('data16 push', b'\x66\x50'),
    ('cs jne', b'\x2e\x75\x10'),
    ('ds jne', b'\x3e\x75\x10'),
    ('addr32 jne', b'\x67\x75\x10'),
    ('fs mov', b'\x64\x8b\x07'),
    ('gs mov', b'\x65\x48\x8b\x07'),
    ('addr32 mov', b'\x67\x8b\x07'),
    ('addr32 lea', b'\x67\x8d\x04\x31'),
    ('lock add', b'\xf0\x01\x07'),
    ('rep add', b'\xf3\x01\xc8'),
    ('repne add', b'\xf2\x01\xc8'),
    ('repne inc', b'\xf2\xff\xc0'),
    ('repne jmp indirect', b'\xf2\xff\xe0'),
    ('data16 jmp', b'\x66\xeb\x10'),
    ('bnd call', b'\xf2\xe8\x00\x00\x00\x00'),
    ('pause', b'\xf3\x90'),
    ('popcnt', b'\xf3\x0f\xb8\xc1'),
    ('rip-relative movzx', b'\x0f\xb6\x05\x40\x00\x00\x00'),
    ('movsxd without rex.w', b'\x63\xc1'),
    ('indirect jmp', b'\xff\xe0'),
    ('rcl', b'\xd1\xd0'),
    ('imul one operand', b'\xf7\xe9'),
]

BOUNDARY = [0, 1, 2, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000, 0xffffffff,
            0x100000000, 0x7fffffffffffffff, 0x8000000000000000, M64, 0xfffffffffffffffe]
COUNTS = [0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 0x80, 0xff]


def random_value(rng):
    k = rng.randrange(6)
    if k == 0:
        return rng.getrandbits(64)
    if k == 1:
        return rng.choice(BOUNDARY)
    if k == 2:  # a boundary value in the low half, anything above
        return (rng.getrandbits(32) << 32) | rng.choice(BOUNDARY) & 0xffffffff
    if k == 3:
        return (rng.getrandbits(48) << 16) | rng.choice(BOUNDARY) & 0xffff
    if k == 4:
        return (rng.getrandbits(56) << 8) | rng.choice(BOUNDARY) & 0xff
    return rng.randrange(16)


def random_state(rng, mem):
    regs = {n: random_value(rng) for n in NAMES}
    regs['rcx'] = (regs['rcx'] & ~0xff | rng.choice(COUNTS)) & M64 if rng.randrange(2) else regs['rcx']
    regs['rsp'] = RSP
    if mem:
        regs['rdi'] = DATA + 0x100 + rng.randrange(0x800)
        regs['rsi'] = rng.randrange(16)
    flags = {f: rng.randrange(2) == 1 for f in FLAG_BITS}
    return regs, flags


class Emulator:
    def __init__(self, code):
        self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_64)
        # A page more than the code, which the emulator may read ahead into.
        self.uc.mem_map(CODE, (len(code) + 2 * PAGE - 1) // PAGE * PAGE)
        self.uc.mem_write(CODE, code)
        for base in (DATA, STACK):
            self.uc.mem_map(base, PAGE)

    def run(self, address, regs, flags, data, stack):
        uc = self.uc
        uc.mem_write(DATA, data)
        uc.mem_write(STACK, bytes(stack))
        for n, v in regs.items():
            uc.reg_write(UREG[n], v)
        rflags = 0x202
        for f, b in FLAG_BITS.items():
            rflags |= flags[f] << b
        uc.reg_write(U.UC_X86_REG_RFLAGS, rflags)
        uc.emu_start(address, address + PAGE, count=1)
        out = {n: uc.reg_read(UREG[n]) for n in NAMES}
        r = uc.reg_read(U.UC_X86_REG_RFLAGS)
        return out, {f: bool(r >> b & 1) for f, b in FLAG_BITS.items()}, uc.reg_read(U.UC_X86_REG_RIP), \
            bytes(uc.mem_read(STACK, PAGE))


def checker_run(insn, regs, flags, ea, window, stack, symbolic_rcx=False):
    """The checker's concrete semantics: (registers, flags, next address,
    the slot of the frame written) of insn on the state. Loads must read
    the caller's bytes in order from data + 0, so the data begins at ea,
    the address the form reads, and holds the page's bytes from there."""
    arch = x86_64.Arch(None)
    ctx = Context(arch, {'data': ea, 'count': len(window), 'start': 0, 'byte': lambda k: window[k]})
    st = State(ctx)
    st.insn = insn
    for n in NAMES:
        st.regs[n] = z3.BitVecVal(regs[n], 64)
    if symbolic_rcx:
        rcx = z3.BitVec('rcx', 64)
        st.regs['rcx'] = rcx
    for f in FLAG_BITS:
        st.regs[f] = z3.BoolVal(flags[f])
    # The routine's entry was 8 bytes above: the slot at rsp is its own.
    ctx.entry = {'rsp': z3.BitVecVal(RSP + 8, 64)}
    st.stack[-8] = z3.BitVecVal(int.from_bytes(stack[RSP - STACK:RSP - STACK + 8], 'little'), 64)
    targets = insn.execute(st)

    def value(x):
        if symbolic_rcx:
            x = z3.substitute(x, (rcx, z3.BitVecVal(regs['rcx'], 64)))
        return z3.simplify(x)
    out = {n: value(st.regs[n]).as_long() for n in NAMES}
    fl = {f: None if st.regs[f] is None else z3.is_true(value(st.regs[f])) for f in FLAG_BITS}
    nxt = None
    for cond, target in targets:
        if cond is None or z3.is_true(value(cond)):
            nxt = target
            break
    pushed = st.stack.get(-16)
    return out, fl, nxt, None if pushed is None else value(pushed).as_long()


def effective(kind, regs):
    """The address a memory form reads."""
    if 'sib' in kind:
        return (regs['rdi'] + regs['rsi'] * 4 - 8) & M64
    return regs['rdi'] + 0x10


def check_forms(rng, states):
    table = forms()
    # objdump's reading of every form, each at its own 32-byte slot.
    blob = b''.join(code + b'\x90' * (SLOT - len(code)) for _, code, _ in table)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'forms.bin')
        with open(path, 'wb') as f:
            f.write(blob)
        lines = x86_decode.objdump_lines(x86_decode.run_objdump(
            ['-D', '-w', '-b', 'binary', '-m', 'i386:x86-64', '-M', 'intel', '--adjust-vma=0x%x' % CODE, path]))
    emu = Emulator(blob)
    per_kind = {}
    bad = []
    cap = x86_decode.Capstone()
    for n, (kind, code, mem) in enumerate(table):
        address = CODE + SLOT * n
        line = lines.get(address)
        d = cap.decode(code, address)
        why = 'Capstone decodes nothing' if d is None else (
            'objdump has no line' if line is None else x86_decode.disagreement(d, line))
        if why is None and d.length != len(code):
            why = 'decoded as %d bytes of %d' % (d.length, len(code))
        if why:
            bad.append('%s (%s): the decoders: %s' % (kind, code.hex(), why))
            continue
        try:
            insn = x86_64.build(d)
        except CannotModel as e:
            bad.append('%s (%s): refused: %s' % (kind, code.hex(), e))
            continue
        # A shift by an immediate has a form for each count.
        count = max(8, states // 4) if kind.split()[0] in x86_64.SHIFTS and kind.endswith(', imm') else states
        done = per_kind.setdefault(d.mnemonic, [0, 0])
        for _ in range(count):
            regs, flags = random_state(rng, mem)
            data = bytes(rng.getrandbits(8) for _ in range(PAGE))
            stack = bytearray(rng.getrandbits(8) for _ in range(PAGE))
            if d.mnemonic == 'ret':
                # An address that the emulator can fetch from.
                stack[RSP - STACK:RSP - STACK + 8] = address.to_bytes(8, 'little')
            ea = effective(kind, regs) if mem else DATA
            window = data[ea - DATA:]
            try:
                u_regs, u_flags, u_rip, u_stack = emu.run(address, regs, flags, data, stack)
            except unicorn.UcError as e:
                bad.append('%s (%s): Unicorn: %s' % (kind, code.hex(), e))
                break
            runs = [False] + ([True] if kind.endswith(', cl') or kind.endswith('cl same') else [])
            for symbolic in runs:
                try:
                    c_regs, c_flags, c_next, c_pushed = checker_run(insn, regs, flags, ea, window, stack, symbolic)
                except (CannotModel, Violation) as e:
                    bad.append('%s (%s): the checker: %s' % (kind, code.hex(), e))
                    break
                diffs = []
                for r in NAMES:
                    if c_regs[r] != u_regs[r]:
                        diffs.append('%s 0x%x, Unicorn 0x%x' % (r, c_regs[r], u_regs[r]))
                for f in FLAG_BITS:
                    if c_flags[f] is not None and c_flags[f] != u_flags[f]:
                        diffs.append('%s %d, Unicorn %d' % (f, c_flags[f], u_flags[f]))
                if kind in ('ret', 'rep ret'):
                    if c_next != 'ret':
                        diffs.append('does not return')
                elif c_next != u_rip:
                    diffs.append('goes to %s, Unicorn to 0x%x' % (c_next if c_next is None else hex(c_next), u_rip))
                if kind.startswith('push'):
                    slot = int.from_bytes(u_stack[RSP - 8 - STACK:RSP - STACK], 'little')
                    if c_pushed != slot:
                        diffs.append('pushes %s, Unicorn 0x%x' % (c_pushed, slot))
                if diffs:
                    bad.append('%s (%s)%s: %s; from %s, flags %s' % (
                        kind, code.hex(), ' with a symbolic count' if symbolic else '', '; '.join(diffs),
                        ' '.join('%s=0x%x' % kv for kv in regs.items()),
                        ''.join(f for f in FLAG_BITS if flags[f]) or 'none'))
                    break
                done[0] += 1
                done[1] += sum(1 for f in FLAG_BITS if c_flags[f] is not None)
    return table, per_kind, bad


def check_refusals():
    bad = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'refused.bin')
        with open(path, 'wb') as f:
            f.write(b''.join(code + b'\x90' * (32 - len(code)) for _, code in REFUSED))
        lines = x86_decode.objdump_lines(x86_decode.run_objdump(
            ['-D', '-w', '-b', 'binary', '-m', 'i386:x86-64', '-M', 'intel', '--adjust-vma=0x%x' % CODE, path]))
    cap = x86_decode.Capstone()
    for n, (kind, code) in enumerate(REFUSED):
        d = cap.decode(code, CODE)
        if d is None:
            continue
        line = lines.get(CODE + 32 * n)
        if line is None or x86_decode.disagreement(d, line):
            continue
        try:
            x86_64.build(d)
        except CannotModel:
            continue
        bad.append('%s (%s) is modelled, and must be refused' % (kind, code.hex()))
    return bad


def check_library(path):
    """Every instruction of the library's code, read by both decoders, and
    the routine's own, decoded and modelled as the proof decodes them."""
    lib = elfmod.load(path, prove.SYMBOL)
    # The loader's code segment, as the checker reads it.
    lines = x86_decode.objdump_lines(x86_decode.run_objdump(['-d', '-w', '-M', 'intel', lib.path]))
    cap = x86_decode.Capstone()
    bad = []
    for address, line in sorted(lines.items()):
        raw = line[0] or b''
        d = cap.decode(lib.read(address, len(raw)) if raw else b'', address)
        why = 'Capstone decodes nothing' if d is None else x86_decode.disagreement(d, line)
        if why:
            bad.append('%s at 0x%x: %s' % (path, address, why))
    arch = x86_64.Arch(lib)
    code, _ = prove.cfg(arch, lib.entry)
    return len(lines), len(code), bad


def main(argv):
    rng = random.Random(int(os.environ.get('PROOF_MODELS_SEED', '2718')))
    states = int(os.environ.get('PROOF_MODELS_STATES', '32'))
    bad = []
    table, per_kind, form_bad = check_forms(rng, states)
    bad += form_bad
    print('%d instruction forms of %d kinds run under Unicorn and the checker:' % (len(table), len(per_kind)))
    for kind, (n, flags) in sorted(per_kind.items()):
        print('  %-8s %6d states compared, %6d defined flags' % (kind, n, flags))
    print('  in all: %d states compared' % sum(n for n, _ in per_kind.values()))
    refusals = check_refusals()
    print('%d forms that must be refused: %d modelled' % (len(REFUSED), len(refusals)))
    bad += refusals
    for path in argv:
        try:
            total, routine, lib_bad = check_library(path)
        except (CannotModel, elfmod.ElfError) as e:
            bad.append('%s: %s' % (path, e))
            continue
        print('%s: %d instructions decoded by Capstone and objdump, %d of them in %s, %d disagreements'
              % (os.path.basename(path), total, routine, prove.SYMBOL, len(lib_bad)))
        bad += lib_bad
    for line in bad[:40]:
        print('DISAGREES: ' + line)
    print('%d disagreements' % len(bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
