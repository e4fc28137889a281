"""x86-64, as the architecture manuals define its general-purpose integer
instructions and their status flags, read from the library's disassembly
(objdump, Intel syntax). Anything else is refused by name and address;
a flag that the manual leaves undefined after an instruction holds no
value, and reading it is refused too.

The ABI is the System V one for x86-64: data, count and start in rdi, rsi
and edx (the upper half of rdx is unknown), the result in eax, the return
address at [rsp]; rbx, rbp, rsp and r12 to r15 keep their values across
the call.
"""

import re
import subprocess

import z3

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
SIZES = {'BYTE': 8, 'WORD': 16, 'DWORD': 32, 'QWORD': 64}


def bv(value, size):
    return z3.BitVecVal(value & ((1 << size) - 1), size)


class Arch:
    name = 'x86-64'
    addr_bits = ADDR_BITS
    template_flags = []
    stack_pointer = 'rsp'

    def __init__(self, elf):
        self.elf = elf
        self.cache = {}
        self.lines = None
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

    def insn(self, address):
        if address not in self.cache:
            self.cache[address] = self.decode(address)
        return self.cache[address]

    def disassembly(self):
        if self.lines is None:
            try:
                text = subprocess.run(['objdump', '-d', '-w', '-M', 'intel', self.elf.path],
                                      capture_output=True, text=True, check=True,
                                      env={'LC_ALL': 'C', 'PATH': '/usr/bin:/bin'}).stdout
            except (OSError, subprocess.CalledProcessError) as e:
                raise CannotModel('objdump cannot disassemble %s: %s' % (self.elf.path, e))
            self.lines = {}
            for line in text.splitlines():
                m = re.match(r'^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$', line)
                if m:
                    self.lines[int(m.group(1), 16)] = (len(m.group(2).split()), m.group(3).strip())
        return self.lines

    def decode(self, address):
        lines = self.disassembly()
        if address not in lines:
            raise CannotModel('no instruction starts at 0x%x' % address)
        length, text = lines[address]
        return decode_text(address, length, text)


def parse_operand(op):
    op = op.strip()
    m = re.match(r'^(?:(BYTE|WORD|DWORD|QWORD) PTR )?(?:([a-z]s):)?\[([^\]]*)\]$', op)
    if m:
        size = SIZES.get(m.group(1)) if m.group(1) else None
        if m.group(2):
            raise ValueError('a segment override')
        base = index = None
        scale = 1
        disp = 0
        for term in re.findall(r'[+-]?[^+-]+', m.group(3).replace(' ', '')):
            sign = -1 if term.startswith('-') else 1
            term = term.lstrip('+-')
            if '*' in term:
                index, s = term.split('*')
                scale = int(s)
            elif term in REGS:
                if base is None:
                    base = term
                else:
                    index = term
            elif term == 'rip':
                raise ValueError('an address relative to rip')
            else:
                disp += sign * int(term, 0)
        for r in (base, index):
            if r is not None and (r not in REGS or REGS[r][1] != 64):
                raise ValueError('an address from %s' % r)
        return ('mem', size, base, index, scale, disp)
    if op in REGS:
        return ('reg', op)
    if re.match(r'^-?(0x[0-9a-f]+|[0-9]+)$', op):
        return ('imm', int(op, 0))
    raise ValueError('the operand %s' % op)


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
        st.store()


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

PREFIXES = ('cs', 'ds', 'data16', 'rep', 'repz', 'repe', 'bnd', 'notrack')


def decode_text(address, length, text):
    nxt = address + length
    text = text.split('#')[0].strip()
    words = text.split(None, 1)
    while words and words[0] in PREFIXES and len(words) > 1:
        words = words[1].split(None, 1)
    mnemonic = words[0] if words else ''
    rest = words[1] if len(words) > 1 else ''

    def insn(execute, targets=None):
        return Insn(address, length, text, execute, [nxt] if targets is None else targets)

    def refuse(why=''):
        raise CannotModel('instruction "%s" at 0x%x is not modelled%s' % (text, address, why and ': ' + why))

    if mnemonic in ('nop', 'endbr64') or (mnemonic == 'xchg' and rest.replace(' ', '') == 'ax,ax'):
        return insn(lambda st: [(None, nxt)])
    if mnemonic == 'ret' and not rest:
        return insn(lambda st: (st.set('rsp', st.get('rsp') + 8), [(None, RET)])[1], [RET])
    if mnemonic == 'jmp' or (mnemonic.startswith('j') and mnemonic[1:] in CONDITIONS):
        m = re.match(r'^([0-9a-f]+)( <.*>)?$', rest)
        if not m:
            refuse('an indirect jump')
        target = int(m.group(1), 16)
        if mnemonic == 'jmp':
            return insn(lambda st: [(None, target)], [target])
        cond = CONDITIONS[mnemonic[1:]]

        def run(st):
            c = cond(st.get)
            return [(c, target), (z3.Not(c), nxt)]
        return insn(run, [target, nxt])
    if mnemonic == 'call':
        def run(st):
            st.call()
            return []
        return insn(run)
    # push and pop of a whole register: a callee-saved register kept in the
    # routine's own frame. Anything else that writes memory is a store.
    if mnemonic in ('push', 'pop') and rest in REGS and REGS[rest][1] == 64 and rest != 'rsp':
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

    try:
        ops = [parse_operand(o) for o in split_operands(rest)] if rest else []
    except ValueError as e:
        refuse(str(e))
    try:
        run = semantics(mnemonic, ops, nxt)
    except ValueError as e:
        refuse(str(e))
    if run is None:
        refuse()
    return insn(run)


def split_operands(rest):
    out, depth, cur = [], 0, ''
    for ch in rest:
        if ch == '[':
            depth += 1
        elif ch == ']':
            depth -= 1
        if ch == ',' and depth == 0:
            out.append(cur)
            cur = ''
        else:
            cur += ch
    out.append(cur)
    return out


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
    if mn in ('shl', 'sal', 'shr', 'sar', 'rol', 'ror') and len(ops) in (1, 2):
        size = size_of(ops[0])
        if len(ops) == 1:
            count_op = ('imm', 1)
        else:
            count_op = ops[1]
        if count_op[0] == 'reg' and count_op[1] != 'cl':
            raise ValueError('a shift count in %s' % count_op[1])
        limit = 63 if size == 64 else 31

        def run(st):
            a = read(st, ops[0], size)
            if count_op[0] == 'imm':
                n = count_op[1] & limit
                if n == 0:
                    return done
                nb = bv(n, size)
                r, cf, of = shift(mn, a, nb, size, n)
                st.set('cf', cf)
                if n == 1:
                    st.set('of', of)
                else:
                    st.undefine('of')
                if mn in ('rol', 'ror'):
                    write(st, ops[0], r)
                    return done
                st.undefine('af')
                result_flags(st, r)
                write(st, ops[0], r)
                return done
            raise ValueError('a shift by cl')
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


def shift(mn, a, nb, size, n):
    """Result, CF and the OF of a count of 1, for a constant count n > 0."""
    if mn in ('shl', 'sal'):
        r = a << nb
        cf = z3.Extract(size - n, size - n, a) == 1 if n <= size else z3.BoolVal(False)
        return r, cf, msb(r) != cf
    if mn == 'shr':
        r = z3.LShR(a, nb)
        cf = z3.Extract(n - 1, n - 1, a) == 1
        return r, cf, msb(a)
    if mn == 'sar':
        r = a >> nb
        cf = z3.Extract(n - 1, n - 1, a) == 1
        return r, cf, z3.BoolVal(False)
    if mn == 'rol':
        r = z3.RotateLeft(a, nb)
        cf = z3.Extract(0, 0, r) == 1
        return r, cf, msb(r) != cf
    r = z3.RotateRight(a, nb)
    cf = msb(r)
    return r, cf, msb(r) != (z3.Extract(size - 2, size - 2, r) == 1)
