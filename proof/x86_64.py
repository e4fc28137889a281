# SPDX-License-Identifier: MIT
"""x86-64, as the architecture manuals define its general-purpose integer
instructions and their status flags, decoded from the loaded bytes (see
x86_decode). Anything else is refused by name and address;
a flag that the manual leaves undefined after an instruction holds no
value, and reading it is refused too.

The ABI is the System V one for x86-64: data, count and start in rdi, rsi
and edx (the upper half of rdx is unknown), the result in eax, the return
address at [rsp]; rbx, rbp, rsp and r12 to r15 keep their values across
the call.
"""

import z3

import arch
import x86_decode
from elf import ElfError
from executor import RET, CannotModel, Insn

ADDR_BITS = 64
MACHINE = 62  # EM_X86_64
GPRS = ['rax', 'rcx', 'rdx', 'rbx', 'rsp', 'rbp', 'rsi', 'rdi'] + ['r%d' % n for n in range(8, 16)]
FLAGS = ['cf', 'pf', 'af', 'zf', 'sf', 'of']


def _register_table():
    t = {}
    legacy = {'rax': 'a', 'rcx': 'c', 'rdx': 'd', 'rbx': 'b'}
    for full, l in legacy.items():
        t[full] = (full, 64, 0)
        t['e%sx' % l] = (full, 32, 0)
        t['%sx' % l] = (full, 16, 0)
        t['%sl' % l] = (full, 8, 0)
        t['%sh' % l] = (full, 8, 8)
    for full in ('rsp', 'rbp', 'rsi', 'rdi'):
        base = full[1:]
        t[full] = (full, 64, 0)
        t['e' + base] = (full, 32, 0)
        t[base] = (full, 16, 0)
        t[base + 'l'] = (full, 8, 0)
    for n in range(8, 16):
        r = 'r%d' % n
        t[r] = (r, 64, 0)
        t[r + 'd'] = (r, 32, 0)
        t[r + 'w'] = (r, 16, 0)
        t[r + 'b'] = (r, 8, 0)
    return t


REGS = _register_table()


def bv(value, size):
    return z3.BitVecVal(value & ((1 << size) - 1), size)


class Arch(arch.Arch):
    name = 'x86-64'
    machine = MACHINE
    addr_bits = ADDR_BITS
    template_flags = []
    stack_pointer = 'rsp'

    def __init__(self, elf):
        super().__init__(elf)
        self.lines = None
        self.capstone = None
        self.template_registers = list(GPRS)

    def entry_state(self, state):
        ctx = state.ctx
        entry = {}
        for n, r in enumerate(GPRS):
            entry[r] = z3.BitVec(r + '_0', 64) if ctx.concrete is None else bv(0x5555000 + 0x100 * n, 64)
        entry['rsp'] = z3.BitVec('rsp_0', 64) if ctx.concrete is None else bv(0x7fff0000, 64)
        entry['rdi'] = ctx.data
        entry['rsi'] = ctx.count
        entry['rdx'] = z3.Concat(z3.BitVec('rdx_hi', 32) if ctx.concrete is None else bv(0x1234, 32), ctx.start)
        if ctx.concrete is not None:
            entry['rdx'] = z3.simplify(entry['rdx'])
        state.regs.update(entry)
        for f in FLAGS:
            state.regs[f] = None
        return entry

    def fresh_state(self, state, tag):
        for r in GPRS:
            state.regs[r] = z3.BitVec('%s@%s' % (r, tag), 64)
        for f in FLAGS:
            state.regs[f] = z3.Bool('%s@%s' % (f, tag))

    def result(self, state):
        return z3.Extract(31, 0, state.get('rax'))

    def preserved(self):
        return ['rbx', 'rbp', 'r12', 'r13', 'r14', 'r15']

    def on_return(self, st):
        # ret took the return address at [rsp] and added 8.
        st.require('returns to the caller', st.get('rsp') == st.ctx.entry['rsp'] + 8)
        for name in self.preserved():
            st.require('keeps %s as the ABI says' % name, st.get(name) == st.ctx.entry[name])

    def objdump(self):
        if self.lines is None:
            self.lines = x86_decode.objdump_lines(
                x86_decode.run_objdump(['-d', '-w', '-M', 'intel', self.elf.path]))
        return self.lines

    def code_bytes(self, address):
        """Up to the longest instruction's bytes at address, as loaded."""
        for n in range(x86_decode.MAX_LENGTH, 1, -1):
            try:
                return self.elf.read(address, n)
            except ElfError:
                pass
        return self.elf.read(address, 1)

    def decode(self, address):
        if self.capstone is None:
            self.capstone = x86_decode.Capstone()
        d = self.capstone.decode(self.code_bytes(address), address)
        if d is None:
            raise CannotModel('the bytes at 0x%x decode to no instruction' % address)
        line = self.objdump().get(address)
        if line is None:
            raise CannotModel('the decoders disagree at 0x%x: objdump has no instruction there, Capstone reads '
                              '"%s"' % (address, d.text))
        why = x86_decode.disagreement(d, line)
        if why:
            raise CannotModel('the decoders disagree at 0x%x: %s' % (address, why))
        return build(d)


def model_operand(op):
    """A decoded operand as the semantics take it; ValueError for one that
    they do not model."""
    if op[0] == 'reg':
        if op[1] not in REGS:
            raise ValueError('the register %s' % op[1])
        return op
    if op[0] == 'imm':
        return op
    _, size, base, index, scale, disp = op
    for r in (base, index):
        if r == 'rip':
            raise ValueError('an address relative to rip')
        if r is not None and (r not in REGS or REGS[r][1] != 64):
            raise ValueError('an address from %s' % r)
    return ('mem', size, base, index, scale, disp)


def is_branch(mn):
    return mn in ('jmp', 'call', 'ret') or mn.startswith('j') or mn.startswith('loop')


def prefix_meaning(d):
    """None when the model gives each prefix of d its meaning, else the
    first prefix it does not."""
    mn = d.mnemonic
    for p in d.prefixes:
        if mn == 'nop':
            continue  # a no-op's prefixes change nothing, and it reads no memory
        if p == 0x66 and not is_branch(mn) and mn not in ('push', 'pop'):
            continue  # a 16-bit operand size, which the operands show
        if p == 0xf3 and mn in ('endbr64', 'ret'):
            continue  # endbr64's own prefix, and the "rep ret" of old tuning
        if p == 0xf2 and (mn in ('ret', 'jmp') or (mn.startswith('j') and mn[1:] in CONDITIONS)):
            continue  # bnd: it touches only the bound registers
        return p
    return None


def build(d):
    """The instruction of a decoding that both decoders agree on."""
    p = prefix_meaning(d)
    if p is not None:
        raise CannotModel('instruction "%s" at 0x%x is not modelled: the prefix 0x%02x'
                          % (d.text, d.address, p))
    try:
        ops = [model_operand(o) for o in d.ops]
    except ValueError as e:
        raise CannotModel('instruction "%s" at 0x%x is not modelled: %s' % (d.text, d.address, e))
    return instruction(d.address, d.length, d.text, d.mnemonic, ops)


def get_reg(st, name):
    full, size, off = REGS[name]
    value = st.get(full)
    return z3.Extract(off + size - 1, off, value) if size != 64 else value


def set_reg(st, name, value):
    full, size, off = REGS[name]
    if size == 64:
        st.set(full, value)
    elif size == 32:
        st.set(full, z3.ZeroExt(32, value))
    else:
        old = st.get(full)
        parts = []
        if off + size < 64:
            parts.append(z3.Extract(63, off + size, old))
        parts.append(value)
        if off:
            parts.append(z3.Extract(off - 1, 0, old))
        st.set(full, z3.Concat(*parts))


def address_of(st, op):
    _, _, base, index, scale, disp = op
    ea = bv(disp, 64)
    if base:
        ea = get_reg(st, base) + ea if disp else get_reg(st, base)
    if index:
        ea = ea + get_reg(st, index) * scale
    return ea


def size_of(op, other=None):
    if op[0] == 'reg':
        return REGS[op[1]][1]
    if op[0] == 'mem' and op[1]:
        return op[1]
    if other is not None and other[0] == 'reg':
        return REGS[other[1]][1]
    raise ValueError('an operand of unknown size')


def read(st, op, size):
    if op[0] == 'reg':
        return get_reg(st, op[1])
    if op[0] == 'imm':
        return bv(op[1], size)
    return st.load(address_of(st, op), size // 8, False)


def write(st, op, value):
    if op[0] == 'reg':
        set_reg(st, op[1], value)
    else:
        st.store(address_of(st, op), value, False)


def parity(r):
    low = z3.Extract(7, 0, r)
    bits = [z3.Extract(k, k, low) for k in range(8)]
    x = bits[0]
    for b in bits[1:]:
        x = x ^ b
    return x == 0


def result_flags(st, r):
    st.set('zf', r == 0)
    st.set('sf', z3.Extract(r.size() - 1, r.size() - 1, r) == 1)
    st.set('pf', parity(r))


def msb(x):
    return z3.Extract(x.size() - 1, x.size() - 1, x) == 1


CONDITIONS = {
    'o': lambda g: g('of'), 'no': lambda g: z3.Not(g('of')),
    'b': lambda g: g('cf'), 'c': lambda g: g('cf'), 'nae': lambda g: g('cf'),
    'ae': lambda g: z3.Not(g('cf')), 'nb': lambda g: z3.Not(g('cf')), 'nc': lambda g: z3.Not(g('cf')),
    'e': lambda g: g('zf'), 'z': lambda g: g('zf'), 'ne': lambda g: z3.Not(g('zf')), 'nz': lambda g: z3.Not(g('zf')),
    'be': lambda g: z3.Or(g('cf'), g('zf')), 'na': lambda g: z3.Or(g('cf'), g('zf')),
    'a': lambda g: z3.Not(z3.Or(g('cf'), g('zf'))), 'nbe': lambda g: z3.Not(z3.Or(g('cf'), g('zf'))),
    's': lambda g: g('sf'), 'ns': lambda g: z3.Not(g('sf')),
    'p': lambda g: g('pf'), 'pe': lambda g: g('pf'), 'np': lambda g: z3.Not(g('pf')), 'po': lambda g: z3.Not(g('pf')),
    'l': lambda g: g('sf') != g('of'), 'nge': lambda g: g('sf') != g('of'),
    'ge': lambda g: g('sf') == g('of'), 'nl': lambda g: g('sf') == g('of'),
    'le': lambda g: z3.Or(g('zf'), g('sf') != g('of')), 'ng': lambda g: z3.Or(g('zf'), g('sf') != g('of')),
    'g': lambda g: z3.And(z3.Not(g('zf')), g('sf') == g('of')),
    'nle': lambda g: z3.And(z3.Not(g('zf')), g('sf') == g('of')),
}

def instruction(address, length, text, mnemonic, ops):
    nxt = address + length

    def insn(execute, targets=None):
        return Insn(address, length, text, execute, [nxt] if targets is None else targets)

    def refuse(why=''):
        raise CannotModel('instruction "%s" at 0x%x is not modelled%s' % (text, address, why and ': ' + why))

    if mnemonic in ('nop', 'endbr64'):
        return insn(lambda st: [(None, nxt)])
    if mnemonic == 'ret' and not ops:
        def run(st):
            back = st.return_from_call(st.get('rsp'))
            st.set('rsp', st.get('rsp') + 8)
            return [(None, RET if back is None else back)]
        return insn(run, [RET])
    if mnemonic == 'jmp' or (mnemonic.startswith('j') and mnemonic[1:] in CONDITIONS):
        if len(ops) != 1 or ops[0][0] != 'imm':
            refuse('an indirect jump')
        target = ops[0][1]
        if mnemonic == 'jmp':
            return insn(lambda st: [(None, target)], [target])
        cond = CONDITIONS[mnemonic[1:]]

        def run(st):
            c = cond(st.get)
            return [(c, target), (z3.Not(c), nxt)]
        return insn(run, [target, nxt])
    if mnemonic == 'call':
        target = ops[0][1] if len(ops) == 1 and ops[0][0] == 'imm' else None

        def run(st):
            # A concrete run follows a direct call into code the checker
            # models, so that a counterexample's call shows what it returns;
            # a proof never does, and the call stays a broken promise.
            if st.ctx.concrete is not None and target is not None and st.follow_call(target, nxt):
                return [(None, target)]
            st.call()
            return []
        return insn(run)
    # push and pop of a whole register: a callee-saved register kept in the
    # routine's own frame. Anything else that writes memory is a store.
    if mnemonic in ('push', 'pop') and len(ops) == 1 and ops[0][0] == 'reg' and REGS[ops[0][1]][1] == 64 \
            and ops[0][1] != 'rsp':
        rest = ops[0][1]
        if mnemonic == 'push':
            def run(st):
                sp = st.get('rsp') - 8
                st.push(sp, st.get(rest))
                st.set('rsp', sp)
                return [(None, nxt)]
        else:
            def run(st):
                sp = st.get('rsp')
                st.set(rest, st.pop(sp))
                st.set('rsp', sp + 8)
                return [(None, nxt)]
        return insn(run)
    if mnemonic == 'push':
        def run(st):
            st.store()
            return []
        return insn(run)
    # leave: the frame that rbp opened is closed, and rbp popped from it.
    if mnemonic == 'leave' and not ops:
        def run(st):
            sp = st.get('rbp')
            st.set('rbp', st.pop(sp))
            st.set('rsp', sp + 8)
            return [(None, nxt)]
        return insn(run)

    try:
        run = semantics(mnemonic, ops, nxt)
    except ValueError as e:
        refuse(str(e))
    if run is None:
        refuse()
    return insn(run)


def semantics(mn, ops, nxt):
    done = [(None, nxt)]
    if mn in ('mov', 'movabs') and len(ops) == 2:
        size = size_of(ops[0], ops[1])

        def run(st):
            write(st, ops[0], read(st, ops[1], size))
            return done
        return run
    if mn in ('movzx', 'movsx', 'movsxd') and len(ops) == 2:
        dsize = size_of(ops[0])
        ssize = size_of(ops[1]) if ops[1][0] == 'reg' or ops[1][1] else None
        if ssize is None:
            raise ValueError('a source of unknown size')

        def run(st):
            v = read(st, ops[1], ssize)
            ext = z3.ZeroExt if mn == 'movzx' else z3.SignExt
            write(st, ops[0], ext(dsize - ssize, v) if dsize > ssize else v)
            return done
        return run
    if mn == 'lea' and len(ops) == 2 and ops[1][0] == 'mem':
        dsize = size_of(ops[0])

        def run(st):
            ea = address_of(st, ops[1])
            set_reg(st, ops[0][1], z3.Extract(dsize - 1, 0, ea) if dsize < 64 else ea)
            return done
        return run
    if mn in ('add', 'sub', 'cmp', 'adc', 'sbb') and len(ops) == 2:
        size = size_of(ops[0], ops[1])

        def run(st):
            a = read(st, ops[0], size)
            b = read(st, ops[1], size)
            carry_in = z3.BoolVal(False)
            if mn in ('adc', 'sbb'):
                carry_in = st.get('cf')
            cin = z3.If(carry_in, bv(1, size + 1), bv(0, size + 1))
            if mn in ('add', 'adc'):
                wide = z3.ZeroExt(1, a) + z3.ZeroExt(1, b) + cin
                r = z3.Extract(size - 1, 0, wide)
                st.set('cf', z3.Extract(size, size, wide) == 1)
                st.set('of', z3.And(msb(a) == msb(b), msb(r) != msb(a)))
            else:
                wide = z3.ZeroExt(1, a) - z3.ZeroExt(1, b) - cin
                r = z3.Extract(size - 1, 0, wide)
                st.set('cf', z3.Extract(size, size, wide) == 1)
                st.set('of', z3.And(msb(a) != msb(b), msb(r) != msb(a)))
            st.set('af', z3.Extract(4, 4, a ^ b ^ r) == 1)
            result_flags(st, r)
            if mn != 'cmp':
                write(st, ops[0], r)
            return done
        return run
    if mn in ('and', 'or', 'xor', 'test') and len(ops) == 2:
        size = size_of(ops[0], ops[1])

        def run(st):
            a = read(st, ops[0], size)
            b = read(st, ops[1], size)
            r = a & b if mn in ('and', 'test') else (a | b if mn == 'or' else a ^ b)
            st.set('cf', z3.BoolVal(False))
            st.set('of', z3.BoolVal(False))
            st.undefine('af')
            result_flags(st, r)
            if mn != 'test':
                write(st, ops[0], r)
            return done
        return run
    if mn in ('inc', 'dec', 'neg', 'not') and len(ops) == 1:
        size = size_of(ops[0])

        def run(st):
            a = read(st, ops[0], size)
            if mn == 'not':
                write(st, ops[0], ~a)
                return done
            if mn == 'neg':
                r = -a
                st.set('cf', a != 0)
                st.set('of', z3.And(msb(a), msb(r)))
                st.set('af', z3.Extract(3, 0, a) != 0)
            else:
                one = bv(1, size)
                r = a + one if mn == 'inc' else a - one
                st.set('of', z3.And(msb(a) == (mn == 'dec'), msb(r) != msb(a)))
                st.set('af', z3.Extract(4, 4, a ^ one ^ r) == 1)
            result_flags(st, r)
            write(st, ops[0], r)
            return done
        return run
    if mn in SHIFTS and len(ops) in (1, 2):
        size = size_of(ops[0])
        count_op = ops[1] if len(ops) == 2 else ('imm', 1)
        if count_op[0] == 'reg' and count_op[1] != 'cl':
            raise ValueError('a shift count in %s' % count_op[1])
        if count_op[0] == 'mem':
            raise ValueError('a shift count in memory')
        # The count is masked to 5 bits, or 6 for a 64-bit operand.
        mask = 63 if size == 64 else 31

        def run(st):
            a = read(st, ops[0], size)
            c = bv(count_op[1], 8) if count_op[0] == 'imm' else get_reg(st, 'cl')
            c = z3.simplify(c & mask)
            if z3.is_bv_value(c):
                r, flags = shift(mn, a, c.as_long(), size)
            else:
                r, flags = shift_by(mn, a, c, size, st.regs)
            for f, v in flags.items():
                if v is None:
                    st.undefine(f)
                else:
                    st.set(f, v)
            # Written even when the count is 0: a 32-bit register's upper
            # half becomes zero all the same.
            write(st, ops[0], r)
            return done
        return run
    if mn == 'imul' and len(ops) in (2, 3) and ops[0][0] == 'reg':
        size = size_of(ops[0])

        def run(st):
            a = read(st, ops[1] if len(ops) == 3 else ops[0], size)
            b = read(st, ops[2] if len(ops) == 3 else ops[1], size)
            wide = z3.SignExt(size, a) * z3.SignExt(size, b)
            r = z3.Extract(size - 1, 0, wide)
            over = z3.SignExt(size, r) != wide
            st.set('cf', over)
            st.set('of', over)
            for f in ('zf', 'sf', 'pf', 'af'):
                st.undefine(f)
            write(st, ops[0], r)
            return done
        return run
    if mn.startswith('cmov') and mn[4:] in CONDITIONS and len(ops) == 2:
        size = size_of(ops[0])
        cond = CONDITIONS[mn[4:]]

        def run(st):
            # The source is read whatever the condition, as the manual says.
            v = read(st, ops[1], size)
            write(st, ops[0], z3.If(cond(st.get), v, read(st, ops[0], size)))
            return done
        return run
    if mn.startswith('set') and mn[3:] in CONDITIONS and len(ops) == 1 and size_of(ops[0]) == 8:
        cond = CONDITIONS[mn[3:]]

        def run(st):
            write(st, ops[0], z3.If(cond(st.get), bv(1, 8), bv(0, 8)))
            return done
        return run
    if mn == 'xchg' and len(ops) == 2 and ops[0][0] == 'reg' and ops[1][0] == 'reg':
        size = size_of(ops[0])

        def run(st):
            a, b = read(st, ops[0], size), read(st, ops[1], size)
            write(st, ops[0], b)
            write(st, ops[1], a)
            return done
        return run
    if mn == 'bswap' and len(ops) == 1 and ops[0][0] == 'reg' and size_of(ops[0]) in (32, 64):
        size = size_of(ops[0])

        def run(st):
            a = read(st, ops[0], size)
            write(st, ops[0], z3.Concat(*[z3.Extract(8 * k + 7, 8 * k, a) for k in range(size // 8)]))
            return done
        return run
    if mn in ('cdqe', 'cwde') and not ops:
        def run(st):
            a = get_reg(st, 'eax' if mn == 'cdqe' else 'ax')
            set_reg(st, 'rax' if mn == 'cdqe' else 'eax', z3.SignExt(a.size(), a))
            return done
        return run
    return None


SHIFTS = ('shl', 'sal', 'shr', 'sar', 'rol', 'ror')


def bit(x, k):
    return z3.Extract(k, k, x) == 1


def shift(mn, a, n, size):
    """Result and flags (None for undefined) of a shift or rotate of a by
    the masked count n, a constant; a flag left out keeps its value."""
    if n == 0:
        return a, {}
    if mn in ('rol', 'ror'):
        # 8- and 16-bit rotates turn by n mod the width; CF is set all the
        # same, OF only for a count of 1.
        k = n % size
        if mn == 'rol':
            r = z3.RotateLeft(a, k) if k else a
            cf = bit(r, 0)
            of = msb(r) != cf
        else:
            r = z3.RotateRight(a, k) if k else a
            cf = msb(r)
            of = msb(r) != bit(r, size - 2)
        return r, {'cf': cf, 'of': of if n == 1 else None}
    nb = bv(n, size)
    if mn in ('shl', 'sal'):
        r = a << nb
        cf = bit(a, size - n) if n < size else None
        of = msb(r) != cf if n == 1 else None
    elif mn == 'shr':
        r = z3.LShR(a, nb)
        cf = bit(a, n - 1) if n < size else None
        of = msb(a) if n == 1 else None
    else:
        r = a >> nb
        cf = bit(a, n - 1) if n < size else None
        of = z3.BoolVal(False) if n == 1 else None
    # The manual leaves CF undefined for a count at or above the width of
    # an 8- or 16-bit operand, and AF after any nonzero count.
    flags = {'cf': cf, 'of': of, 'af': None, 'zf': r == 0, 'sf': msb(r), 'pf': parity(r)}
    return r, flags


def shift_by(mn, a, c, size, regs):
    """As shift, for a symbolic masked count c (8 bits): a flag that a count
    of 0 keeps is kept only where it was defined, and a flag that some
    count leaves undefined is undefined."""
    cw = c if size == 8 else z3.ZeroExt(size - 8, c)
    zero = c == 0

    def keep(f, new):
        old = regs.get(f)
        return None if old is None or new is None else z3.If(zero, old, new)
    if mn in ('rol', 'ror'):
        k = z3.URem(cw, bv(size, size))
        if mn == 'rol':
            r = z3.RotateLeft(a, k)
            cf = bit(r, 0)
        else:
            r = z3.RotateRight(a, k)
            cf = msb(r)
        return r, {'cf': keep('cf', cf), 'of': None}
    one = bv(1, size)
    if mn in ('shl', 'sal'):
        r = a << cw
        out = z3.LShR(a, bv(size, size) - cw) & one
    elif mn == 'shr':
        r = z3.LShR(a, cw)
        out = z3.LShR(a, cw - one) & one
    else:
        r = a >> cw
        out = z3.LShR(a, cw - one) & one
    cf = out == one if size >= 32 else None
    return r, {'cf': keep('cf', cf), 'of': None, 'af': None,
               'zf': keep('zf', r == 0), 'sf': keep('sf', msb(r)), 'pf': keep('pf', parity(r))}
