# SPDX-License-Identifier: MIT
"""Symbolic execution of machine code over z3 bit-vectors.

A state holds the registers, a path condition, and two ghosts: i, the
number of the caller's bytes read so far, and h, the definition's hash of
those i bytes. Every load must read exactly the byte at data + i while
i < count (a wider load reads consecutive bytes, in address order), and
then advances both ghosts; what a path must show is kept as obligations,
checked when the path ends. The same code runs concretely, on constants,
to sample the states at loop heads.
"""

import os

import z3

import reference

RET = 'ret'
STOP = 'stop'
# A path stopped at an obligation that can fail, and one that ran past its
# bound on instructions without returning.
FAIL = 'fail'
LONG = 'long'
LOAD_RULE = 'reads byte i at data + i, while i < count'


class CannotModel(Exception):
    """Something the checker does not model: exit status 2."""


class Violation(Exception):
    """A concrete run broke a promise (a stray load, a store, a call)."""


def new_solver(seconds=None):
    """A z3 solver that gives up after seconds (none: never), or sooner when
    CUR_HASH_PROOF_TIMEOUT_MS asks for less; a test forces timeouts so."""
    s = z3.Solver()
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
            self.bytes = z3.Array('B', z3.BitVecSort(a), z3.BitVecSort(8))
        else:
            self.data = z3.BitVecVal(concrete['data'], a)
            self.count = z3.BitVecVal(concrete['count'], a)
            self.start = z3.BitVecVal(concrete['start'], 32)
            self.bytes = None

    def byte(self, index):
        if self.concrete is None:
            return z3.Select(self.bytes, index)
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

    def copy(self):
        s = State.__new__(State)
        s.ctx = self.ctx
        s.regs = dict(self.regs)
        s.stack = dict(self.stack)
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
        """The value of a load of size bytes at address, as one bit-vector."""
        ctx = self.ctx
        parts = []
        for k in range(size):
            here = address + k if k else address
            self.require(LOAD_RULE,
                         z3.And(here == ctx.data + self.i, z3.ULT(self.i, ctx.count)))
            # The byte at the address read: the obligation makes it byte i.
            offset = here - ctx.data
            if ctx.concrete is not None:
                offset = z3.simplify(offset)
            b = ctx.byte(offset)
            self.h = reference.sym_step(self.h, b)
            self.i = self.i + 1
            if ctx.concrete is not None:
                self.h = z3.simplify(self.h)
                self.i = z3.simplify(self.i)
            parts.append(b)
        if not big_endian:
            parts.reverse()
        return parts[0] if size == 1 else z3.Concat(*parts)

    def store(self):
        self.require('stores to memory', z3.BoolVal(False))

    def frame_offset(self, sp):
        """The stack pointer sp as a constant offset from its value at entry."""
        off = z3.simplify(sp - self.ctx.entry[self.ctx.arch.stack_pointer])
        if not z3.is_bv_value(off):
            raise CannotModel('%s: the stack pointer is no constant distance from its value at entry'
                              % self.where())
        value = off.as_long()
        return value - (1 << off.size()) if value >> (off.size() - 1) else value

    def push(self, sp, value):
        """A save into the routine's own frame, at sp, below the caller's
        stack: memory that no caller sees, and that must lie below the
        stack pointer at entry."""
        off = self.frame_offset(sp)
        if off >= 0:
            raise CannotModel('%s writes the caller\'s part of the stack' % self.where())
        self.stack[off] = value

    def pop(self, sp):
        """What the routine pushed at sp; the slot is then free again."""
        off = self.frame_offset(sp)
        if off not in self.stack:
            raise CannotModel('%s reads a slot of the stack that the routine did not write' % self.where())
        return self.stack.pop(off)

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
