# SPDX-License-Identifier: MIT
"""A fixed catalogue of candidate facts about the state at a loop head,
each in a concrete form (checked on sampled states) and a symbolic one
(proved by the solver). Nothing here knows the code being proved: the
samples keep the candidates that held on every run, and the induction then
keeps those that hold on entry and that every way round the loop keeps.
"""

import z3

import reference

M32 = 0xFFFFFFFF


class Absent(Exception):
    """A frame slot that a state does not hold."""


class Candidate:
    def __init__(self, text, concrete, symbolic):
        self.text = text
        self.concrete = concrete
        self._symbolic = symbolic

    def symbolic(self, st):
        # A fact about a slot that the state does not hold does not hold.
        try:
            return self._symbolic(st)
        except Absent:
            return z3.BoolVal(False)


def low32(x):
    return x if x.size() == 32 else z3.Extract(31, 0, x)


def common_slots(snapshots):
    """The frame slots, (offset, bits), that every sampled state holds."""
    if not snapshots:
        return []
    return sorted(set.intersection(*(set(s['slots']) for s in snapshots)))


def signed(x, bits):
    return x - (1 << bits) if x >> (bits - 1) else x


def frame_pointers(arch, snapshots):
    """The registers other than the stack pointer that every sampled state
    holds at one distance, of less than 64 KiB, from the stack pointer at
    entry: (register, distance)."""
    a, sp = arch.addr_bits, arch.stack_pointer
    out = []
    for r in arch.template_registers:
        ks = {signed((s['regs'][r] - s['entry'][sp]) & ((1 << a) - 1), a) for s in snapshots}
        if r != sp and len(ks) == 1 and abs(next(iter(ks))) < 1 << 16:
            out.append((r, ks.pop()))
    return out


def anchor_text(r, k):
    return '%s == the stack pointer at entry %+d' % (r, k)


def catalogue(arch, snapshots):
    """The candidates for one loop head, given its sampled states."""
    a = arch.addr_bits
    am = (1 << a) - 1
    out = []

    def add(text, conc, sym):
        out.append(Candidate(text, conc, sym))

    # The frame slots that every sample holds are values as the registers
    # are, read as unsigned numbers of the address's width; a slot wider
    # than that holds no such number.
    slots = {}
    for off, bits in common_slots(snapshots):
        if bits <= a:
            slots['the slot at %+d' % off] = (off, bits)
    for s in snapshots:
        for name, (off, bits) in slots.items():
            s['regs'][name] = s['stack'][off]

    def value(st, r):
        if r not in slots:
            return st.get(r)
        off, bits = slots[r]
        v = st.stack.get(off)
        if v is None or v.size() != bits:
            raise Absent(r)
        return v if bits == a else z3.ZeroExt(a - bits, v)

    sp = arch.stack_pointer
    for r, k in frame_pointers(arch, snapshots):
        add(anchor_text(r, k),
            lambda s, r=r, k=k: (s['regs'][r] - s['entry'][sp]) & am == k & am,
            lambda st, r=r, k=k: st.get(r) == st.ctx.entry[sp] + k)

    for r in list(arch.template_registers) + sorted(slots):
        for k in range(-8, 9):
            add('%s == data + i %+d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] == (s['data'] + s['i'] + k) & am,
                lambda st, r=r, k=k: value(st, r) == st.ctx.data + st.i + k)
            add('%s == data + count %+d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] == (s['data'] + s['count'] + k) & am,
                lambda st, r=r, k=k: value(st, r) == st.ctx.data + st.ctx.count + k)
            add('%s == i %+d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] == (s['i'] + k) & am,
                lambda st, r=r, k=k: value(st, r) == st.i + k)
            add('%s == i - count %+d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] == (s['i'] - s['count'] + k) & am,
                lambda st, r=r, k=k: value(st, r) == st.i - st.ctx.count + k)
        for m in (1, 2, 4, 8):
            for k in range(-m, m):
                # count - i, without wrapping: m * r + k in four more bits.
                add('%d * %s %+d == count - i' % (m, r, k),
                    lambda s, r=r, m=m, k=k: (s['regs'][r] * m + k) % (1 << (a + 4)) == s['count'] - s['i'],
                    lambda st, r=r, m=m, k=k: z3.ZeroExt(4, value(st, r)) * m + k == z3.ZeroExt(4, st.ctx.count - st.i))
        add('fold(%s) == h' % r,
            lambda s, r=r: reference.top_fold(s['regs'][r] & M32) == s['h'],
            lambda st, r=r: reference.sym_top_fold(low32(value(st, r))) == st.h)
        add('%s <= count' % r,
            lambda s, r=r: s['regs'][r] <= s['count'],
            lambda st, r=r: z3.ULE(value(st, r), st.ctx.count))
        for k in range(0, 9):
            add('%s <= i + %d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] <= s['i'] + k,
                lambda st, r=r, k=k: z3.ULE(z3.ZeroExt(4, value(st, r)), z3.ZeroExt(4, st.i) + k))
        for k in range(1, 9):
            add('%s >= %d' % (r, k),
                lambda s, r=r, k=k: s['regs'][r] >= k,
                lambda st, r=r, k=k: z3.UGE(value(st, r), k))
        add('%s == h << 4' % r,
            lambda s, r=r: s['regs'][r] & M32 == (s['h'] << 4) & M32,
            lambda st, r=r: low32(value(st, r)) == st.h << 4)
        add('%s == h' % r,
            lambda s, r=r: s['regs'][r] & M32 == s['h'],
            lambda st, r=r: low32(value(st, r)) == st.h)

        def prev(st):
            return z3.ZeroExt(24, st.ctx.byte(st.i - 1))
        add('%s == byte[i-1]' % r,
            lambda s, r=r: s['prev'] is not None and s['regs'][r] == s['prev'],
            lambda st, r=r: value(st, r) == z3.ZeroExt(value(st, r).size() - 8, st.ctx.byte(st.i - 1)))
        for sh in range(0, 29, 4):
            add('%s == (byte[i-1] & 15) << %d' % (r, sh),
                lambda s, r=r, sh=sh: s['prev'] is not None and s['regs'][r] == (s['prev'] & 15) << sh,
                lambda st, r=r, sh=sh: value(st, r) == z3.ZeroExt(value(st, r).size() - 32,
                                                              (prev(st) & 15) << sh))
        # The low nibble of a hash is that of its last byte, which the
        # definition's h alone does not say; shifted by 8, it may come with
        # other bits above bit 11.
        add('%s & 15 == byte[i-1] & 15' % r,
            lambda s, r=r: s['prev'] is not None and s['regs'][r] & 15 == s['prev'] & 15,
            lambda st, r=r: z3.Extract(3, 0, value(st, r)) == z3.Extract(3, 0, st.ctx.byte(st.i - 1)))
        add('%s & 0xFFF == (byte[i-1] & 15) << 8' % r,
            lambda s, r=r: s['prev'] is not None and s['regs'][r] & 0xFFF == (s['prev'] & 15) << 8,
            lambda st, r=r: z3.Extract(11, 0, value(st, r)) == z3.Concat(z3.Extract(3, 0, st.ctx.byte(st.i - 1)),
                                                                     z3.BitVecVal(0, 8)))
        for sh in range(4, 25, 4):
            add('%s == byte[i-1] << %d' % (r, sh),
                lambda s, r=r, sh=sh: s['prev'] is not None and s['regs'][r] == s['prev'] << sh,
                lambda st, r=r, sh=sh: value(st, r) == z3.ZeroExt(value(st, r).size() - 32, prev(st) << sh))
        for q in arch.template_registers:
            add('%s == %s at entry' % (r, q),
                lambda s, r=r, q=q: s['regs'][r] == s['entry'][q],
                lambda st, r=r, q=q: value(st, r) == st.ctx.entry[q])
        if snapshots:
            c = snapshots[0]['regs'][r]
            add('%s == 0x%x' % (r, c),
                lambda s, r=r, c=c: s['regs'][r] == c,
                lambda st, r=r, c=c: value(st, r) == c)
    # Pairs: a base and an index, a count and an index, an end pointer.
    regs = arch.template_registers
    for r in regs:
        for q in regs:
            if q == r:
                continue
            for k in range(-2, 3):
                add('%s + %s == data + i %+d' % (r, q, k),
                    lambda s, r=r, q=q, k=k: (s['regs'][r] + s['regs'][q]) & am == (s['data'] + s['i'] + k) & am,
                    lambda st, r=r, q=q, k=k: st.get(r) + st.get(q) == st.ctx.data + st.i + k)
                add('%s - %s == count - i %+d' % (r, q, k),
                    lambda s, r=r, q=q, k=k: (s['regs'][r] - s['regs'][q]) & am == (s['count'] - s['i'] + k) & am,
                    lambda st, r=r, q=q, k=k: st.get(r) - st.get(q) == st.ctx.count - st.i + k)
                add('%s + %s == data + count %+d' % (r, q, k),
                    lambda s, r=r, q=q, k=k: (s['regs'][r] + s['regs'][q]) & am == (s['data'] + s['count'] + k) & am,
                    lambda st, r=r, q=q, k=k: st.get(r) + st.get(q) == st.ctx.data + st.ctx.count + k)
            for k in range(-8, 9):
                if k:
                    add('%s == %s %+d' % (r, q, k),
                        lambda s, r=r, q=q, k=k: s['regs'][r] == (s['regs'][q] + k) & am,
                        lambda st, r=r, q=q, k=k: st.get(r) == st.get(q) + k)
            # An end pointer that a loop counts up to by steps of two or four,
            # and a count whose low bits say how many bytes are left after it.
            for m in (1, 3):
                for c in regs:
                    add('%s - %s + (%s & %d) == count - i' % (r, q, c, m),
                        lambda s, r=r, q=q, c=c, m=m: (s['regs'][r] - s['regs'][q] + (s['regs'][c] & m)) & am
                        == (s['count'] - s['i']) & am,
                        lambda st, r=r, q=q, c=c, m=m: st.get(r) - st.get(q) + (st.get(c) & m)
                        == st.ctx.count - st.i)
                add('%s - %s is a multiple of %d' % (r, q, m + 1),
                    lambda s, r=r, q=q, m=m: (s['regs'][r] - s['regs'][q]) & m == 0,
                    lambda st, r=r, q=q, m=m: st.get(r) - st.get(q) & m == 0)
            # The rounds of a loop that takes 2, 4 or 8 bytes a round, from a
            # count the loop leaves alone, or one less where the code finds
            # the tail's address as base + stride * (rounds - 1) + stride.
            # A count that the samples show constant is told by its value.
            if len({s['regs'][q] for s in snapshots}) > 1:
                for sh in (1, 2, 3):
                    for k in (-1, 0):
                        add('%s == (%s >> %d) %+d' % (r, q, sh, k),
                            lambda s, r=r, q=q, sh=sh, k=k: s['regs'][r] == ((s['regs'][q] >> sh) + k) & am,
                            lambda st, r=r, q=q, sh=sh, k=k: st.get(r) == z3.LShR(st.get(q), sh) + k)
            add('%s - %s <= count - i' % (r, q),
                lambda s, r=r, q=q: (s['regs'][r] - s['regs'][q]) & am <= s['count'] - s['i'],
                lambda st, r=r, q=q: z3.ULE(st.get(r) - st.get(q), st.ctx.count - st.i))
            if q > r:
                add('%s != %s' % (r, q),
                    lambda s, r=r, q=q: s['regs'][r] != s['regs'][q],
                    lambda st, r=r, q=q: st.get(r) != st.get(q))
            add('%s <= %s' % (q, r),
                lambda s, r=r, q=q: s['regs'][q] <= s['regs'][r],
                lambda st, r=r, q=q: z3.ULE(st.get(q), st.get(r)))
    # The frame: the stack pointer's distance from its value at entry. Its
    # slots, the registers that the routine pushed among them, are above.
    if snapshots:
        sp = arch.stack_pointer
        frame = snapshots[0]['frame']
        add('the stack pointer %+d from its value at entry' % frame,
            lambda s, frame=frame: s['frame'] == frame,
            lambda st, sp=sp, frame=frame: st.get(sp) == st.ctx.entry[sp] + frame)
    for f in arch.template_flags:
        add('%s == %s at entry' % (f, f),
            lambda s, f=f: s['flags'][f] == s['entry_flags'][f],
            lambda st, f=f: st.get(f) == st.ctx.entry[f])
    add('i <= count', lambda s: s['i'] <= s['count'], lambda st: z3.ULE(st.i, st.ctx.count))
    add('i < count', lambda s: s['i'] < s['count'], lambda st: z3.ULT(st.i, st.ctx.count))
    for k in range(1, 9):
        add('i >= %d' % k, lambda s, k=k: s['i'] >= k, lambda st, k=k: z3.UGE(st.i, k))
    return [c for c in out if all(c.concrete(s) for s in snapshots)]
