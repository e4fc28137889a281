# SPDX-License-Identifier: MIT
"""Symbolic execution of machine code over z3 bit-vectors.

A state holds the registers, the routine's own frame, a path condition,
and two ghosts: i, the number of the caller's bytes loaded so far, and h,
the definition's hash of the first i bytes. Every load of the caller's
bytes must read exactly the byte at data + i while i < count (a wider load
reads consecutive bytes, in address order), and each byte it loads advances
both ghosts, so that a path that loads count bytes and returns h returns
the definition's value. A load or store at a
constant distance below the stack pointer at entry, within the frame, is
the routine's own memory. What a path must show is kept as obligations,
checked when the path ends. The same code runs concretely, on constants,
to sample the states at loop heads.
"""

import itertools
import os

import z3

import reference
from elf import ElfError

RET = 'ret'
STOP = 'stop'
# A path stopped at an obligation that can fail, and one that ran past its
# bound on instructions without returning.
FAIL = 'fail'
LONG = 'long'
LOAD_RULE = 'reads byte i at data + i, while i < count'
# The obligations on the ghost count of bytes loaded. They serve the proof
# of the value and of the loops' end, and a path that breaks one may still be
# right (a byte loaded twice): one alone is no counterexample.
GHOST_ALL = 'has loaded count bytes in all when it returns'
GHOST_BOUND = 'has loaded at most count bytes in all at the loop head'
GHOST_PROGRESS = 'loads at least one byte on the way round (so the loop ends)'
GHOST_RULES = (GHOST_ALL, GHOST_BOUND, GHOST_PROGRESS)
# The stack below the stack pointer that the ABI still leaves to the
# routine: x86-64's red zone, none on 32-bit PowerPC.
RED_ZONE = {'rsp': 128}
# Names for the frame's bytes that a path reads before it writes them, each
# read a value of its own.
UNKNOWN = itertools.count()


class CannotModel(Exception):
    """Something the checker does not model: exit status 2."""


class Violation(Exception):
    """A concrete run broke a promise (a stray load, a store, a call)."""


# The caller's bytes are an uninterpreted function, not an array, so that
# Ackermann's reduction can take them out and the whole query is then bit-
# blasted to SAT: on the loop's value obligations that is often ten times
# as fast as z3's default solver, and never much slower.
BLASTING = z3.Then('simplify', 'ackermannize_bv', 'simplify', 'bit-blast', 'sat')


def new_solver(seconds=None, blasting=False):
    """A z3 solver that gives up after seconds (none: never), or sooner when
    CUR_HASH_PROOF_TIMEOUT_MS asks for less; a test forces timeouts so. With
    blasting, the solver of BLASTING."""
    s = BLASTING.solver() if blasting else z3.Solver()
    limits = [int(seconds * 1000)] if seconds is not None else []
    forced = os.environ.get('CUR_HASH_PROOF_TIMEOUT_MS')
    if forced:
        limits.append(max(1, int(forced)))
    if limits:
        s.set('timeout', min(limits))
    return s


def within_bounds(data, count):
    """The caller's bytes are one object of the address space: data + count,
    computed without wrapping, stays below its top. No caller can give other
    inputs, so assuming it drops no real counterexample."""
    return z3.ULE(count, ~data)


class Insn:
    """One decoded instruction: its text, where it goes next, and what it
    does to a state (execute returns the (condition, target) pairs)."""

    def __init__(self, address, length, text, execute, targets):
        self.address = address
        self.length = length
        self.text = text
        self._execute = execute
        self.targets = targets

    def execute(self, state):
        return self._execute(state)


class Context:
    """What every state of one proof shares: the inputs and the bytes."""

    def __init__(self, arch, concrete=None):
        self.arch = arch
        a = arch.addr_bits
        self.addr_bits = a
        self.concrete = concrete
        if concrete is None:
            self.data = z3.BitVec('data', a)
            self.count = z3.BitVec('count', a)
            self.start = z3.BitVec('start', 32)
            self.bytes = z3.Function('B', z3.BitVecSort(a), z3.BitVecSort(8))
        else:
            self.data = z3.BitVecVal(concrete['data'], a)
            self.count = z3.BitVecVal(concrete['count'], a)
            self.start = z3.BitVecVal(concrete['start'], 32)
            self.bytes = None

    def byte(self, index):
        if self.concrete is None:
            return self.bytes(index)
        return z3.BitVecVal(self.concrete['byte'](index.as_long()), 8)


class State:
    def __init__(self, ctx):
        self.ctx = ctx
        self.regs = {}
        self.i = z3.BitVecVal(0, ctx.addr_bits)
        self.h = ctx.start
        self.pc = [within_bounds(ctx.data, ctx.count)] if ctx.concrete is None else []
        self.obligations = []  # (description, condition)
        # How many obligations explore's check has seen hold so far.
        self.checked = 0
        self.failed = None
        self.steps = 0
        self.insn = None
        # The routine's own frame: what it pushed, by offset from the stack
        # pointer at entry (negative, below the caller's part of the stack).
        self.stack = {}
        # The calls that a concrete run followed: (slot, return address).
        self.calls = []

    def copy(self):
        s = State.__new__(State)
        s.ctx = self.ctx
        s.regs = dict(self.regs)
        s.stack = dict(self.stack)
        s.calls = list(self.calls)
        s.i = self.i
        s.h = self.h
        s.pc = list(self.pc)
        s.obligations = list(self.obligations)
        s.checked = self.checked
        s.failed = self.failed
        s.steps = self.steps
        s.insn = self.insn
        return s

    def where(self):
        return '%s at 0x%x' % (self.insn.text, self.insn.address) if self.insn else 'entry'

    def get(self, name):
        value = self.regs.get(name)
        if value is None:
            raise CannotModel('%s reads %s, which holds no defined value there' % (self.where(), name))
        return value

    def set(self, name, value):
        if value is not None and self.ctx.concrete is not None:
            value = z3.simplify(value)
        self.regs[name] = value
        if self.stack and value is not None and name == getattr(self.ctx.arch, 'stack_pointer', None):
            # What lies below the stack pointer and its red zone is no longer
            # the routine's: forgotten, so a later read of it is refused.
            now = self.constant_offset(value)
            if now is not None:
                low = now - RED_ZONE.get(name, 0)
                for k in [k for k in self.stack if k < low]:
                    del self.stack[k]

    def undefine(self, name):
        self.regs[name] = None

    def require(self, description, condition):
        """An obligation of this path; a concrete run checks it at once."""
        if self.ctx.concrete is not None:
            if not z3.is_true(z3.simplify(condition)):
                raise Violation('%s: %s' % (self.where(), description))
            return
        self.obligations.append(('%s: %s' % (self.where(), description), condition))

    def load(self, address, size, big_endian):
        """The value of a load of size bytes at address, as one bit-vector:
        from the frame when the address lies in it, else the caller's bytes."""
        off = self.frame_slot(address, size)
        if off is not None:
            return self.frame_read(off, size, big_endian)
        # On constants every address is some distance from the stack
        # pointer: there only a symbolic run tells the stack's addresses.
        above = self.constant_offset(address) if self.ctx.concrete is None else None
        if above is not None and above >= 0:
            # The caller's part of the stack, such as the return address that
            # instrumented code reads: none of the caller's bytes, and no
            # value the checker models.
            raise CannotModel('%s reads the caller\'s part of the stack, %d bytes above the stack pointer at entry'
                              % (self.where(), above))
        parts = [self.read_byte(address + k if k else address) for k in range(size)]
        if not big_endian:
            parts.reverse()
        return parts[0] if size == 1 else z3.Concat(*parts)

    def read_byte(self, address):
        """One byte of the caller's: the load rule for each byte of every
        load, and the ghosts advanced by one byte, the definition's next."""
        ctx = self.ctx
        offset = address - ctx.data
        if ctx.concrete is not None:
            offset = z3.simplify(offset)
        # Each byte once, in address order: the i-th byte loaded is byte i.
        self.require(LOAD_RULE, z3.And(offset == self.i, z3.ULT(self.i, ctx.count)))
        b = ctx.byte(offset)
        if ctx.concrete is None:
            nxt = ctx.byte(self.i)
        else:
            # Past the count the ghost's byte is any: the value's
            # obligation then fails on the count alone.
            k = self.i.as_long()
            nxt = ctx.byte(self.i) if k < ctx.count.as_long() else z3.BitVecVal(0, 8)
        self.h = reference.sym_step(self.h, nxt)
        self.i = self.i + 1
        if ctx.concrete is not None:
            self.h = z3.simplify(self.h)
            self.i = z3.simplify(self.i)
        return b

    def store(self, address=None, value=None, big_endian=False):
        """A store of value at address: True when it lies in the frame, where
        it is kept; else the broken promise that ends the path."""
        if address is not None:
            off = self.frame_slot(address, value.size() // 8)
            if off is not None:
                self.frame_write(off, value, big_endian)
                return True
        self.require('stores to memory', z3.BoolVal(False))
        return False

    def frame_offset(self, sp):
        """The stack pointer sp as a constant offset from its value at entry."""
        off = self.constant_offset(sp)
        if off is None:
            raise CannotModel('%s: the stack pointer is no constant distance from its value at entry'
                              % self.where())
        return off

    def constant_offset(self, address):
        """address as a constant offset from the stack pointer at entry, or
        None when it is not one."""
        entry = getattr(self.ctx, 'entry', None)
        sp = getattr(self.ctx.arch, 'stack_pointer', None)
        if entry is None or sp is None or sp not in entry:
            return None
        off = z3.simplify(address - entry[sp])
        if not z3.is_bv_value(off):
            return None
        value = off.as_long()
        return value - (1 << off.size()) if value >> (off.size() - 1) else value

    def frame_slot(self, address, size):
        """The offset of size bytes at address when they lie in the frame:
        below the stack pointer at entry, and at or above the stack pointer
        now, less the red zone; None otherwise."""
        off = self.constant_offset(address)
        if off is None:
            return None
        ctx = self.ctx
        if ctx.concrete is not None and z3.is_true(z3.simplify(z3.ULT(address - ctx.data, ctx.count))):
            # On constants, the caller's bytes are theirs even where an input
            # puts them near the stack.
            return None
        sp = self.ctx.arch.stack_pointer
        now = self.constant_offset(self.get(sp))
        if now is None:
            return None
        if off + size <= 0 and off >= now - RED_ZONE.get(sp, 0):
            return off
        if (off, size) in getattr(self.ctx.arch, 'callee_words', ()):
            return off
        return None

    def frame_write(self, off, value, big_endian):
        # A slot that the store overlaps only in part is forgotten, which
        # only makes its later reads unknown.
        size = value.size() // 8
        for k in [k for k, v in self.stack.items() if k < off + size and off < k + v.size() // 8]:
            del self.stack[k]
        self.stack[off] = value

    def frame_read(self, off, size, big_endian):
        """size bytes of the frame at off: what the routine stored there, and
        an unknown value for a byte it never stored."""
        slot = self.stack.get(off)
        if slot is not None and slot.size() == 8 * size:
            return slot
        parts = []
        for k in range(off, off + size):
            parts.append(self.frame_byte(k, big_endian))
        if not big_endian:
            parts.reverse()
        value = parts[0] if size == 1 else z3.Concat(*parts)
        return z3.simplify(value)

    def frame_byte(self, k, big_endian):
        for base, v in self.stack.items():
            n = v.size() // 8
            if base <= k < base + n:
                at = k - base if big_endian else base + n - 1 - k
                # Byte at of n, counted from the most significant.
                hi = 8 * (n - at) - 1
                return z3.Extract(hi, hi - 7, v)
        if self.ctx.concrete is not None:
            # Any value will do; this one is unlikely to be the right one,
            # and tests/proof_replay.c gives its stack the same bytes, so that
            # a counterexample that reads one replays.
            return z3.BitVecVal((0xA5 ^ k) & 0xFF, 8)
        return z3.BitVec('frame%+d#%d' % (k, next(UNKNOWN)), 8)

    def push(self, sp, value):
        """A save into the routine's own frame, at sp, below the caller's
        stack: memory that no caller sees, and that must lie below the
        stack pointer at entry."""
        off = self.frame_offset(sp)
        if off >= 0:
            raise CannotModel('%s writes the caller\'s part of the stack' % self.where())
        self.frame_write(off, value, False)

    def pop(self, sp, size=8):
        """What the routine stored at sp; the slot is then free again."""
        off = self.frame_offset(sp)
        if self.frame_slot(sp, size) is None:
            raise CannotModel('%s reads the stack outside the routine\'s own frame' % self.where())
        value = self.frame_read(off, size, False)
        for k in [k for k, v in self.stack.items() if k < off + size and off < k + v.size() // 8]:
            del self.stack[k]
        return value

    def follow_call(self, target, back):
        """In a concrete run, a direct call to target: the return address
        back pushed into the frame, as the call does. False when the target
        is no code the checker models, or outside the function's segment."""
        try:
            self.ctx.arch.insn(target)
        except (CannotModel, ElfError):
            return False
        sp = self.get(self.ctx.arch.stack_pointer) - self.ctx.addr_bits // 8
        self.push(sp, z3.BitVecVal(back, self.ctx.addr_bits))
        self.set(self.ctx.arch.stack_pointer, sp)
        self.calls.append((self.frame_offset(sp), back))
        return True

    def return_from_call(self, sp):
        """The address a return at sp goes back to, inside the routine, when
        it ends a call that a concrete run followed; None for the routine's
        own return."""
        if not self.calls or self.calls[-1][0] != self.frame_offset(sp):
            return None
        off, back = self.calls.pop()
        slot = self.stack.pop(off, None)
        if slot is None or z3.simplify(slot).as_long() != back:
            raise Violation('%s: returns through a return address that the code changed' % self.where())
        return back

    def follow_link(self, target, back):
        """In a concrete run, a direct call to target that leaves its return
        address back in LR, as 32-bit PowerPC's bl does. False when the
        target is no code the checker models, or outside the function's
        segment."""
        try:
            self.ctx.arch.insn(target)
        except (CannotModel, ElfError):
            return False
        self.set('lr', z3.BitVecVal(back, self.ctx.addr_bits))
        self.calls.append((self.frame_offset(self.get(self.ctx.arch.stack_pointer)), back))
        return True

    def return_from_link(self):
        """The address a return through LR goes back to, inside the routine,
        when the stack pointer is as it was at a call that a concrete run
        followed; None for the routine's own return."""
        if not self.calls or self.calls[-1][0] != self.frame_offset(self.get(self.ctx.arch.stack_pointer)):
            return None
        off, back = self.calls.pop()
        if z3.simplify(self.get('lr')).as_long() & ~3 != back:
            raise Violation('%s: returns through a return address that the code changed' % self.where())
        return back

    def call(self):
        self.require('calls out', z3.BoolVal(False))


def feasible(pc, cond):
    c = z3.simplify(cond)
    if z3.is_false(c):
        return False
    if z3.is_true(c):
        return True
    s = new_solver()
    s.add(*pc)
    s.add(c)
    # A path the solver cannot rule out is explored: unknown is feasible.
    r = s.check()
    return r != z3.unsat


def explore(state, address, code, heads, from_head, limit=None, check=None):
    """Runs state from address along every feasible path, forking at
    branches, until each path returns or reaches a loop head. Yields
    (end, state), end being RET or the head's address. from_head runs the
    first instruction even when address is a loop head itself.

    A path that runs over limit instructions ends as LONG. With check, each
    obligation is given to check(state, text, condition) as its instruction
    adds it, and a path ends as FAIL, with state.failed set to the
    obligation, at the first one that check says can fail."""
    work = [(state, address, not from_head)]
    while work:
        st, addr, may_stop = work.pop()
        while True:
            if addr == RET:
                st.ctx.arch.on_return(st)
                yield RET, st
                break
            if may_stop and addr in heads:
                yield addr, st
                break
            may_stop = True
            insn = code.insn(addr)
            st.insn = insn
            st.steps += 1
            if limit is not None and st.steps > limit:
                yield LONG, st
                break
            branches = list(insn.execute(st))
            if check is not None and first_failure(st, check):
                yield FAIL, st
                break
            live = []
            for cond, target in branches:
                if cond is None:
                    live.append((None, target))
                elif st.ctx.concrete is not None:
                    if z3.is_true(z3.simplify(cond)):
                        live.append((None, target))
                elif feasible(st.pc, cond):
                    live.append((cond, target))
            if not live:
                # An instruction that ends the path (a store, a call): its
                # obligations are the path's last.
                yield STOP, st
                break
            for cond, target in live[1:]:
                fork = st.copy()
                if cond is not None:
                    fork.pc.append(cond)
                work.append((fork, target, True))
            cond, target = live[0]
            if cond is not None:
                st.pc.append(cond)
            addr = target


def first_failure(st, check):
    """Gives the obligations that st has added since the last call to check,
    in order; True, with st.failed set, at the first one that can fail."""
    while st.checked < len(st.obligations):
        text, cond = st.obligations[st.checked]
        st.checked += 1
        # Most loads of an unrolled run are in order by simplification alone.
        if z3.is_true(z3.simplify(cond)):
            continue
        if check(st, text, cond):
            st.failed = (text, cond)
            return True
    return False
