# SPDX-License-Identifier: MIT
"""32-bit PowerPC, as the Power ISA's Book I defines its user-level
fixed-point, branch and condition-register instructions, decoded from the
instruction words themselves. Anything else is refused by name and
address. Bits are numbered as the manual numbers them: bit 0 is the most
significant of a 32-bit word.

The ABI is the System V one for 32-bit PowerPC: data, count and start in
r3, r4 and r5, the result in r3, the return address in LR; r1, r2, r13 to
r31 and the fields CR2 to CR4 keep their values across the call.
"""

import struct

import z3

import arch
from executor import RET, CannotModel, Insn

W = 32
ADDR_BITS = 32
MACHINE = 20  # EM_PPC


def bv(value):
    return z3.BitVecVal(value & 0xFFFFFFFF, W)


def exts16(value):
    return value - 0x10000 if value & 0x8000 else value


def mask(mb, me):
    """MASK(mb, me) of the rotate instructions, wrapping when mb > me."""
    m = 0
    b = mb
    while True:
        m |= 1 << (31 - b)
        if b == me:
            break
        b = (b + 1) % 32
    return m


class Arch(arch.Arch):
    name = 'powerpc (32-bit)'
    machine = MACHINE
    addr_bits = ADDR_BITS
    stack_pointer = 'r1'
    callee_words = ((4, 4),)

    def __init__(self, elf):
        super().__init__(elf)
        self.big_endian = elf.big_endian
        # Registers whose relations the loop invariants may state.
        self.template_registers = ['r%d' % n for n in range(32)] + ['ctr', 'lr']
        self.template_flags = ['cr%d' % n for n in range(32)]

    def entry_state(self, state):
        ctx = state.ctx
        entry = {}
        for n in range(32):
            entry['r%d' % n] = z3.BitVec('r%d_0' % n, W) if ctx.concrete is None else bv(0x1000 * n + 0x55)
        entry['r1'] = z3.BitVec('r1_0', W) if ctx.concrete is None else bv(0x7fff0000)
        entry['r3'] = ctx.data
        entry['r4'] = ctx.count
        entry['r5'] = ctx.start
        for name in ('lr', 'ctr'):
            entry[name] = z3.BitVec(name + '_0', W) if ctx.concrete is None else bv(0x4000 if name == 'lr' else 77)
        for n in range(32):
            entry['cr%d' % n] = z3.Bool('cr%d_0' % n) if ctx.concrete is None else z3.BoolVal(n % 3 == 0)
        for name in ('ca', 'so'):
            entry[name] = z3.Bool(name + '_0') if ctx.concrete is None else z3.BoolVal(False)
        state.regs.update(entry)
        return entry

    def fresh_state(self, state, tag):
        """Every register a fresh unknown, for the state at a loop head."""
        for n in range(32):
            state.regs['r%d' % n] = z3.BitVec('r%d@%s' % (n, tag), W)
        for name in ('lr', 'ctr'):
            state.regs[name] = z3.BitVec('%s@%s' % (name, tag), W)
        for n in range(32):
            state.regs['cr%d' % n] = z3.Bool('cr%d@%s' % (n, tag))
        for name in ('ca', 'so'):
            state.regs[name] = z3.Bool('%s@%s' % (name, tag))

    def result(self, state):
        return state.get('r3')

    def on_return(self, state):
        returns_to_caller(state)

    def preserved(self):
        """Registers the callee keeps, as the ABI says."""
        return ['r1', 'r2'] + ['r%d' % n for n in range(13, 32)] + ['cr%d' % n for n in range(8, 20)]

    def decode(self, address):
        if address % 4:
            raise CannotModel('a branch to the misaligned address 0x%x' % address)
        raw = self.elf.read(address, 4)
        word = struct.unpack('>I' if self.big_endian else '<I', raw)[0]
        try:
            return decode_word(address, word, self.big_endian)
        except CannotModel:
            raise
        except Unmodelled as e:
            raise CannotModel('instruction 0x%08x (%s) at 0x%x is not modelled' % (word, e, address))


class Unmodelled(Exception):
    pass


def decode_word(address, word, big_endian):
    opcd = word >> 26
    rt = (word >> 21) & 31
    ra = (word >> 16) & 31
    rb = (word >> 11) & 31
    ui = word & 0xFFFF
    si = exts16(ui)
    rc = word & 1
    nxt = address + 4

    def insn(text, execute, targets=None):
        return Insn(address, 4, text, execute, [nxt] if targets is None else targets)

    def ra0(st):
        return bv(0) if ra == 0 else st.get('r%d' % ra)

    def record(st, value):
        if rc:
            set_cr_field(st, 0, value, bv(0), signed=True)

    def simple(text, compute, target_reg, rec=False):
        def run(st):
            value = compute(st)
            st.set('r%d' % target_reg, value)
            if rec:
                set_cr_field(st, 0, value, bv(0), signed=True)
            return [(None, nxt)]
        return insn(text, run)

    # Immediate arithmetic and logic.
    if opcd == 14:
        return simple('addi r%d,r%d,%d' % (rt, ra, si), lambda st: ra0(st) + bv(si), rt)
    if opcd == 15:
        return simple('addis r%d,r%d,%d' % (rt, ra, si), lambda st: ra0(st) + bv(si << 16), rt)
    if opcd == 7:
        return simple('mulli r%d,r%d,%d' % (rt, ra, si), lambda st: st.get('r%d' % ra) * bv(si), rt)
    if opcd in (12, 13):
        def run(st):
            a = st.get('r%d' % ra)
            value = a + bv(si)
            st.set('ca', carry_out(a, bv(si)))
            st.set('r%d' % rt, value)
            if opcd == 13:
                set_cr_field(st, 0, value, bv(0), signed=True)
            return [(None, nxt)]
        return insn('addic%s r%d,r%d,%d' % ('.' if opcd == 13 else '', rt, ra, si), run)
    if opcd == 8:
        def run(st):
            a = st.get('r%d' % ra)
            st.set('ca', carry_out(~a, bv(si), z3.BoolVal(True)))
            st.set('r%d' % rt, ~a + bv(si) + 1)
            return [(None, nxt)]
        return insn('subfic r%d,r%d,%d' % (rt, ra, si), run)
    if opcd in (24, 25, 26, 27, 28, 29):
        imm = ui << 16 if opcd in (25, 27, 29) else ui
        name = {24: 'ori', 25: 'oris', 26: 'xori', 27: 'xoris', 28: 'andi.', 29: 'andis.'}[opcd]
        if opcd in (24, 25):
            f = lambda st: st.get('r%d' % rt) | bv(imm)
        elif opcd in (26, 27):
            f = lambda st: st.get('r%d' % rt) ^ bv(imm)
        else:
            f = lambda st: st.get('r%d' % rt) & bv(imm)
        if opcd == 24 and word == 0x60000000:
            return insn('nop', lambda st: [(None, nxt)])
        return simple('%s r%d,r%d,0x%x' % (name, ra, rt, ui), f, ra, rec=opcd in (28, 29))
    if opcd in (10, 11):
        bf = (word >> 23) & 7
        if (word >> 21) & 1:
            raise Unmodelled('a 64-bit compare')
        signed = opcd == 11

        def run(st):
            set_cr_field(st, bf, st.get('r%d' % ra), bv(si if signed else ui), signed)
            return [(None, nxt)]
        return insn('%s cr%d,r%d,%d' % ('cmpwi' if signed else 'cmplwi', bf, ra, si if signed else ui), run)

    # Rotates.
    if opcd in (20, 21, 23):
        sh, mb, me = rb, (word >> 6) & 31, (word >> 1) & 31
        m = mask(mb, me)

        def run(st):
            s = st.get('r%d' % rt)
            if opcd == 23:
                n = st.get('r%d' % rb) & bv(31)
                rot = z3.RotateLeft(s, n)
            else:
                rot = z3.RotateLeft(s, bv(sh)) if sh else s
            value = rot & bv(m)
            if opcd == 20:
                value = value | (st.get('r%d' % ra) & bv(~m))
            st.set('r%d' % ra, value)
            record(st, value)
            return [(None, nxt)]
        name = {20: 'rlwimi', 21: 'rlwinm', 23: 'rlwnm'}[opcd] + ('.' if rc else '')
        return insn('%s r%d,r%d,%s,%d,%d' % (name, ra, rt, ('r%d' % rb) if opcd == 23 else sh, mb, me), run)

    # Loads and stores with a displacement.
    loads = {34: (1, False, 'lbz'), 35: (1, True, 'lbzu'), 40: (2, False, 'lhz'), 41: (2, True, 'lhzu'),
             32: (4, False, 'lwz'), 33: (4, True, 'lwzu'), 42: (2, False, 'lha'), 43: (2, True, 'lhau')}
    if opcd in loads:
        size, update, name = loads[opcd]
        if update and (ra == 0 or ra == rt):
            raise Unmodelled('an invalid form of %s' % name)

        def run(st):
            ea = ra0(st) + bv(si)
            value = st.load(ea, size, big_endian)
            if name.startswith('lha'):
                value = z3.SignExt(16, value)
            elif size < 4:
                value = z3.ZeroExt(32 - 8 * size, value)
            if update:
                st.set('r%d' % ra, ea)
            st.set('r%d' % rt, value)
            return [(None, nxt)]
        return insn('%s r%d,%d(r%d)' % (name, rt, si, ra), run)
    # Stores: kept when they lie in the routine's own frame (the ABI's
    # back-chain stwu, a spill), else a broken promise. An update form with
    # r1 moves the stack pointer first, so that the frame it opens holds the
    # store.
    stores = {36: (4, False), 37: (4, True), 38: (1, False), 39: (1, True), 44: (2, False), 45: (2, True)}
    if opcd in stores:
        size, update = stores[opcd]

        def run(st):
            if update and ra == 0:
                # An invalid form: a store all the same, never the frame's.
                st.store()
                return []
            ea = ra0(st) + bv(si)
            value = st.get('r%d' % rt)
            if size < 4:
                value = z3.Extract(8 * size - 1, 0, value)
            if update:
                st.set('r%d' % ra, ea)
            if not st.store(ea, value, big_endian):
                return []
            return [(None, nxt)]
        return insn('store (opcode %d) r%d,%d(r%d)' % (opcd, rt, si, ra), run)
    if opcd == 47:
        def run(st):
            st.store()
            return []
        return insn('store (opcode %d) r%d,%d(r%d)' % (opcd, rt, si, ra), run)

    # Branches.
    if opcd == 18:
        li = word & 0x03FFFFFC
        if li & 0x02000000:
            li -= 0x04000000
        target = (li if word & 2 else address + li) & 0xFFFFFFFF
        if word & 1:
            def run(st):
                # A concrete run follows a direct call into code the checker
                # models, as on x86-64; a proof never does.
                if st.ctx.concrete is not None and st.follow_link(target, nxt):
                    return [(None, target)]
                st.call()
                return []
            return insn('bl 0x%x' % target, run, [nxt])
        return insn('b 0x%x' % target, lambda st: [(None, target)], [target])
    if opcd == 16:
        bo, bi = rt, ra
        bd = exts16(word & 0xFFFC)
        target = (bd if word & 2 else address + bd) & 0xFFFFFFFF
        if word & 1:
            return insn('bcl %d,%d,0x%x' % (bo, bi, target), call_out, [nxt])

        def run(st):
            taken = branch_condition(st, bo, bi)
            if taken is None:
                return [(None, target)]
            return [(taken, target), (z3.Not(taken), nxt)]
        return insn('bc %d,%d,0x%x' % (bo, bi, target), run, [target] if (bo & 0x14) == 0x14 else [target, nxt])
    if opcd == 19:
        xo = (word >> 1) & 0x3FF
        if xo == 16:
            bo, bi = rt, ra
            if word & 1:
                return insn('bclrl', call_out, [nxt])

            def run(st):
                taken = branch_condition(st, bo, bi)
                # The end of a call that a concrete run followed goes back
                # into the routine.
                back = None
                if st.ctx.concrete is not None and (taken is None or z3.is_true(z3.simplify(taken))):
                    back = st.return_from_link()
                to = RET if back is None else back
                if taken is None:
                    return [(None, to)]
                return [(taken, to), (z3.Not(taken), nxt)]
            return insn('bclr %d,%d' % (bo, bi), run, [RET] if (bo & 0x14) == 0x14 else [RET, nxt])
        if xo == 528:
            if word & 1:
                return insn('bcctrl', call_out, [nxt])
            raise Unmodelled('an indirect branch through CTR')
        if xo in (257, 449, 193, 225, 33, 289, 129, 417):
            bt, ba, bb = rt, ra, rb
            ops = {257: lambda a, b: z3.And(a, b), 449: lambda a, b: z3.Or(a, b),
                   193: lambda a, b: z3.Xor(a, b), 225: lambda a, b: z3.Not(z3.And(a, b)),
                   33: lambda a, b: z3.Not(z3.Or(a, b)), 289: lambda a, b: a == b,
                   129: lambda a, b: z3.And(a, z3.Not(b)), 417: lambda a, b: z3.Or(a, z3.Not(b))}
            op = ops[xo]

            def run(st):
                st.set('cr%d' % bt, op(st.get('cr%d' % ba), st.get('cr%d' % bb)))
                return [(None, nxt)]
            return insn('crop %d %d,%d,%d' % (xo, bt, ba, bb), run)
        if xo == 0:
            bf, bfa = rt >> 2, ra >> 2

            def run(st):
                values = [st.get('cr%d' % (4 * bfa + k)) for k in range(4)]
                for k in range(4):
                    st.set('cr%d' % (4 * bf + k), values[k])
                return [(None, nxt)]
            return insn('mcrf cr%d,cr%d' % (bf, bfa), run)
        raise Unmodelled('opcode 19, extended opcode %d' % xo)

    if opcd == 31:
        return decode_31(address, word, big_endian, insn, ra0, record, rt, ra, rb, rc, nxt)
    raise Unmodelled('primary opcode %d' % opcd)


def decode_31(address, word, big_endian, insn, ra0, record, rt, ra, rb, rc, nxt):
    xo10 = (word >> 1) & 0x3FF
    xo9 = (word >> 1) & 0x1FF
    oe = (word >> 10) & 1
    r = lambda n: 'r%d' % n

    arith = {266: 'add', 40: 'subf', 104: 'neg', 235: 'mullw', 10: 'addc', 8: 'subfc', 138: 'adde',
             136: 'subfe', 202: 'addze', 200: 'subfze', 75: 'mulhw', 11: 'mulhwu'}
    if xo9 in arith and xo10 not in (824,):
        if oe:
            raise Unmodelled('%so, which sets the overflow bits' % arith[xo9])
        name = arith[xo9]

        def run(st):
            a = st.get(r(ra))
            b = st.get(r(rb)) if name not in ('neg', 'addze', 'subfze') else None
            if name == 'add':
                value = a + b
            elif name == 'subf':
                value = b - a
            elif name == 'neg':
                value = -a
            elif name == 'mullw':
                value = a * b
            elif name == 'mulhw':
                value = z3.Extract(63, 32, z3.SignExt(32, a) * z3.SignExt(32, b))
            elif name == 'mulhwu':
                value = z3.Extract(63, 32, z3.ZeroExt(32, a) * z3.ZeroExt(32, b))
            else:
                ca = st.get('ca')
                if name == 'addc':
                    x, y, cin = a, b, z3.BoolVal(False)
                elif name == 'subfc':
                    x, y, cin = ~a, b, z3.BoolVal(True)
                elif name == 'adde':
                    x, y, cin = a, b, ca
                elif name == 'subfe':
                    x, y, cin = ~a, b, ca
                elif name == 'addze':
                    x, y, cin = a, bv(0), ca
                else:
                    x, y, cin = ~a, bv(0), ca
                value = x + y + z3.If(cin, bv(1), bv(0))
                st.set('ca', carry_out(x, y, cin))
            st.set(r(rt), value)
            record(st, value)
            return [(None, nxt)]
        return insn('%s%s r%d,r%d,r%d' % (name, '.' if rc else '', rt, ra, rb), run)

    logic = {28: 'and', 60: 'andc', 444: 'or', 412: 'orc', 316: 'xor', 476: 'nand', 124: 'nor',
             284: 'eqv', 24: 'slw', 536: 'srw', 792: 'sraw'}
    if xo10 in logic:
        name = logic[xo10]

        def run(st):
            s = st.get(r(rt))
            b = st.get(r(rb))
            if name == 'and':
                value = s & b
            elif name == 'andc':
                value = s & ~b
            elif name == 'or':
                value = s | b
            elif name == 'orc':
                value = s | ~b
            elif name == 'xor':
                value = s ^ b
            elif name == 'nand':
                value = ~(s & b)
            elif name == 'nor':
                value = ~(s | b)
            elif name == 'eqv':
                value = ~(s ^ b)
            else:
                n = b & bv(63)
                if name == 'slw':
                    value = z3.If(z3.UGE(n, 32), bv(0), s << n)
                elif name == 'srw':
                    value = z3.If(z3.UGE(n, 32), bv(0), z3.LShR(s, n))
                else:
                    shifted = z3.If(z3.UGE(n, 32), s >> 31, s >> n)
                    lost = z3.If(z3.UGE(n, 32), s, s & ~(bv(0xFFFFFFFF) << n))
                    st.set('ca', z3.And(s < 0, lost != 0))
                    value = shifted
            st.set(r(ra), value)
            record(st, value)
            return [(None, nxt)]
        if name == 'or' and rt == rb:
            text = 'mr%s r%d,r%d' % ('.' if rc else '', ra, rt)
        else:
            text = '%s%s r%d,r%d,r%d' % (name, '.' if rc else '', ra, rt, rb)
        return insn(text, run)
    if xo10 in (824, 26, 954, 922):
        def run(st):
            s = st.get(r(rt))
            if xo10 == 824:
                sh = rb
                value = s >> sh
                st.set('ca', z3.And(s < 0, (s & bv((1 << sh) - 1)) != 0) if sh else z3.BoolVal(False))
            elif xo10 == 26:
                value = bv(32)
                for k in range(32):
                    value = z3.If(z3.Extract(k, k, s) == 1, bv(31 - k), value)
            elif xo10 == 954:
                value = z3.SignExt(24, z3.Extract(7, 0, s))
            else:
                value = z3.SignExt(16, z3.Extract(15, 0, s))
            st.set(r(ra), value)
            record(st, value)
            return [(None, nxt)]
        name = {824: 'srawi', 26: 'cntlzw', 954: 'extsb', 922: 'extsh'}[xo10]
        return insn('%s%s r%d,r%d%s' % (name, '.' if rc else '', ra, rt, ',%d' % rb if xo10 == 824 else ''), run)
    if xo10 in (0, 32):
        bf = (word >> 23) & 7
        if (word >> 21) & 1:
            raise Unmodelled('a 64-bit compare')

        def run(st):
            set_cr_field(st, bf, st.get(r(ra)), st.get(r(rb)), xo10 == 0)
            return [(None, nxt)]
        return insn('%s cr%d,r%d,r%d' % ('cmpw' if xo10 == 0 else 'cmplw', bf, ra, rb), run)
    if xo10 in (467, 339):
        spr = ((word >> 16) & 31) | (((word >> 11) & 31) << 5)
        names = {8: 'lr', 9: 'ctr'}
        if spr not in names:
            raise Unmodelled('%s of special register %d' % ('mtspr' if xo10 == 467 else 'mfspr', spr))
        reg = names[spr]
        if xo10 == 467:
            def run(st):
                st.set(reg, st.get(r(rt)))
                return [(None, nxt)]
            return insn('mt%s r%d' % (reg, rt), run)

        def run(st):
            st.set(r(rt), st.get(reg))
            return [(None, nxt)]
        return insn('mf%s r%d' % (reg, rt), run)
    xloads = {87: (1, False, False), 119: (1, True, False), 279: (2, False, False), 311: (2, True, False),
              23: (4, False, False), 55: (4, True, False), 790: (2, False, True), 534: (4, False, True)}
    if xo10 in xloads:
        size, update, reverse = xloads[xo10]
        if update and (ra == 0 or ra == rt):
            raise Unmodelled('an invalid form of an indexed load')

        def run(st):
            ea = ra0(st) + st.get(r(rb))
            value = st.load(ea, size, big_endian != reverse)
            if size < 4:
                value = z3.ZeroExt(32 - 8 * size, value)
            if update:
                st.set(r(ra), ea)
            st.set(r(rt), value)
            return [(None, nxt)]
        return insn('indexed load (xo %d) r%d,r%d,r%d' % (xo10, rt, ra, rb), run)
    if xo10 in (215, 247, 407, 439, 151, 183, 662, 918, 150):
        def run(st):
            st.store()
            return []
        return insn('indexed store (xo %d) r%d,r%d,r%d' % (xo10, rt, ra, rb), run)
    raise Unmodelled('opcode 31, extended opcode %d' % xo10)


def carry_out(x, y, cin=None):
    """The carry out of bit 0 of x + y (+ cin)."""
    wide = z3.ZeroExt(1, x) + z3.ZeroExt(1, y)
    if cin is not None:
        wide = wide + z3.If(cin, z3.BitVecVal(1, 33), z3.BitVecVal(0, 33))
    return z3.Extract(32, 32, wide) == 1


def set_cr_field(st, field, a, b, signed):
    lt = a < b if signed else z3.ULT(a, b)
    gt = a > b if signed else z3.UGT(a, b)
    st.set('cr%d' % (4 * field), lt)
    st.set('cr%d' % (4 * field + 1), gt)
    st.set('cr%d' % (4 * field + 2), a == b)
    st.set('cr%d' % (4 * field + 3), st.get('so'))


def branch_condition(st, bo, bi):
    """Decrements CTR when BO says so and returns the condition of the
    branch, or None when it is always taken. BO's other bits (the "at"
    hints, bit 1 where CR is not tested, bit 3 where CTR is not) change
    nothing."""
    conds = []
    if not bo & 0x04:
        ctr = st.get('ctr') - 1
        st.set('ctr', ctr)
        conds.append(ctr == 0 if bo & 0x02 else ctr != 0)
    if not bo & 0x10:
        c = st.get('cr%d' % bi)
        conds.append(c if bo & 0x08 else z3.Not(c))
    if not conds:
        return None
    return z3.And(*conds) if len(conds) > 1 else conds[0]


def call_out(st):
    st.call()
    return []


def returns_to_caller(st):
    """What a return owes the caller: to go back to LR's value at entry and
    to keep the registers the ABI says the callee keeps."""
    st.require('returns to the caller',
               z3.Extract(31, 2, st.get('lr')) == z3.Extract(31, 2, st.ctx.entry['lr']))
    for name in st.ctx.arch.preserved():
        st.require('keeps %s as the ABI says' % name, st.get(name) == st.ctx.entry[name])
