# SPDX-License-Identifier: MIT
"""Proves the machine code of __hash_more in a shared library equal to the
hash's definition, for every start, every byte and every count.

usage: prove.py LIBRARY...

Exit status 0 when every obligation holds for every library, 1 with a
counterexample line when one fails, 2 when a library cannot be read or
holds code that the checker does not model.
"""

import functools
import random
import sys
import time

import z3

import elf as elfmod
import executor
import invariants
import reference
from executor import (FAIL, GHOST_ALL, GHOST_BOUND, GHOST_PROGRESS, GHOST_RULES, LOAD_RULE, LONG, RET, STOP,
                      CannotModel, Context, State, Violation, explore, new_solver)

SYMBOL = '__hash_more'

# Where a counterexample's bytes go when the failure can be had there: a
# range that is free in a process natively on x86-64 and under qemu-ppc, so
# that a replay can map the bytes at the address the checker ran them at.
REPLAY_LOW = 0x30000000
REPLAY_HIGH = 0x30100000
# The same range 2^44 higher, for a 64-bit failure that needs the address's
# upper half nonzero: still below the top of x86-64's user address space.
REPLAY_UPPER = 1 << 44


# The most bytes a counterexample from the sampled runs may have.
BROKEN_MOST = 4096


def instruction_bound(count):
    """The instructions a run over count bytes may take before it counts as
    one that does not end: generous for any loop of this kind, which takes a
    few instructions a byte."""
    return 64 + 64 * count


def arch_for(elf):
    """The model of the instruction set that elf's machine and class name."""
    import ppc32
    import x86_64
    for model in (ppc32.Arch, x86_64.Arch):
        if elf.machine == model.machine and elf.bits == model.addr_bits:
            return model(elf)
    raise CannotModel('ELF machine %d (%d-bit) is not an instruction set the checker models'
                      % (elf.machine, elf.bits))


class Failure(Exception):
    """An obligation that does not hold: exit status 1."""


def cfg(arch, entry):
    """Decodes every instruction reachable from entry; returns them and the
    loop heads, the targets of the back edges of a depth-first search."""
    seen = {}
    heads = set()
    on_stack = set()
    insn = arch.insn(entry)
    seen[entry] = insn
    on_stack.add(entry)
    stack = [(entry, iter([t for t in insn.targets if t != RET]))]
    while stack:
        node, it = stack[-1]
        nxt = next(it, None)
        if nxt is None:
            stack.pop()
            on_stack.discard(node)
            continue
        if nxt in on_stack:
            heads.add(nxt)
            continue
        if nxt in seen:
            continue
        insn = arch.insn(nxt)
        seen[nxt] = insn
        on_stack.add(nxt)
        stack.append((nxt, iter([t for t in insn.targets if t != RET])))
    return seen, heads


def entry_state(ctx):
    st = State(ctx)
    ctx.entry = ctx.arch.entry_state(st)
    return st


def finish(st):
    """The obligations of a return: count bytes loaded, so that h is the
    definition's value of the count bytes, and that value returned."""
    ctx = st.ctx
    st.require(GHOST_ALL, st.i == ctx.count)
    st.require('returns the definition\'s value', ctx.arch.result(st) == st.h)


def is_ghost(text):
    """Whether an obligation is one on the ghost count alone."""
    return text.endswith(GHOST_RULES)


def run_concrete(arch, entry, heads, start, count, byte, data, on_head=None, max_heads=None):
    """Runs the machine code on one input; returns its result, or None when
    on_head stopped it. Raises Violation when the code breaks a promise,
    running over instruction_bound(count) instructions without returning
    among them."""
    ctx = Context(arch, {'data': data, 'count': count, 'start': start, 'byte': byte})
    st = entry_state(ctx)
    addr, from_head, visits = entry, True, 0
    limit = instruction_bound(count)
    while True:
        ends = list(explore(st, addr, arch, heads, from_head, limit=limit))
        end, st = ends[0]
        if end == STOP:
            raise Violation('a path that ends without returning')
        if end == LONG:
            raise Violation('%s: runs over %d instructions without returning (it does not end)'
                            % (st.where(), limit))
        if end == RET:
            return z3.simplify(arch.result(st)).as_long()
        visits += 1
        if on_head is not None:
            on_head(end, st)
        if max_heads is not None and visits >= max_heads:
            return None
        addr, from_head = end, True


def snapshot(arch, st):
    regs = {}
    for r in arch.template_registers:
        regs[r] = st.get(r).as_long()
    ctx = st.ctx
    i = st.i.as_long()
    return {'regs': regs, 'i': i, 'h': st.h.as_long(), 'count': ctx.count.as_long(),
            'data': ctx.data.as_long(), 'start': ctx.start.as_long(),
            'entry': {q: ctx.entry[q].as_long() for q in arch.template_registers},
            'flags': {f: z3.is_true(st.get(f)) for f in arch.template_flags},
            'entry_flags': {f: z3.is_true(ctx.entry[f]) for f in arch.template_flags},
            'prev': ctx.concrete['byte'](i - 1) if i else None,
            'frame': st.frame_offset(st.get(arch.stack_pointer)),
            'stack': {off: z3.simplify(value).as_long() for off, value in st.stack.items()},
            'slots': tuple(sorted((off, value.size()) for off, value in st.stack.items()))}


def sample(arch, entry, heads, rng, runs=32, most=256, enough=48):
    """States at each loop head, from runs on random inputs: runs of them,
    and more, up to most, while a head has fewer than enough states. Also
    the input (start, count, byte, data) of a run that broke a promise, or
    returned other than the definition's value, on few enough bytes to
    print, where the sampling stopped, or None."""
    found = {h: [] for h in heads}
    broken = None
    a = arch.addr_bits
    n = 0
    while n < runs or (n < most and any(len(found[h]) < enough for h in heads)):
        n += 1
        start = rng.choice([rng.randrange(240), rng.randrange(1 << 32), rng.randrange(16),
                            0xF0000000 | rng.randrange(1 << 28)])
        count = rng.choice([rng.randrange(48), rng.randrange(48), rng.randrange(1 << a)])
        data = rng.randrange(1 << (a - 1))
        if data + count >= 1 << a:
            data = rng.randrange((1 << a) - count) if count < (1 << a) else 0
        bytes_ = {}

        def byte(k):
            if k not in bytes_:
                bytes_[k] = rng.choice([rng.randrange(256), 255, 0, rng.randrange(16)])
            return bytes_[k]

        def on_head(h, st):
            found[h].append(snapshot(arch, st))
        try:
            value = run_concrete(arch, entry, heads, start, count, byte, data, on_head, max_heads=12)
        except Violation as e:
            if counts_alone(str(e)) and count <= BROKEN_MOST:
                # One is enough.
                broken = (start, count, byte, data)
                break
        else:
            if (value is not None and count <= BROKEN_MOST
                    and value != reference.hash_bytes(start, [byte(k) for k in range(count)])):
                broken = (start, count, byte, data)
                break
    return found, broken


def counts_alone(text):
    """Whether a concrete run's broken promise is a counterexample by
    itself: as from the entry, fewer than count bytes loaded, or a call, is
    one only where the value shows it, and the proof decides those."""
    return not (is_ghost(text) or text.endswith('calls out'))


class Solver:
    def __init__(self):
        self.queries = 0
        self.seconds = 0.0

    def counter(self, assumptions, goal, seconds=120):
        """A model of assumptions where goal fails, or None when it holds;
        CannotModel when the solver cannot tell."""
        began = time.time()
        self.queries += 1
        # The bit-blasting solver first; where it gives up, for whatever
        # reason, the default solver gets the query as before.
        for blasting in (True, False):
            s = new_solver(seconds, blasting)
            s.add(*assumptions)
            s.add(z3.Not(goal))
            r = s.check()
            if r != z3.unknown:
                break
        self.seconds += time.time() - began
        if r == z3.unsat:
            return None
        if r == z3.unknown:
            raise CannotModel('the solver gave up: %s' % s.reason_unknown())
        return s.model()


def counterexample_line(arch, entry, model_values):
    """The counterexample's line, with what the machine code does on it when
    run at the same address. A failing model that runs correctly is the
    checker's own fault, not the library's."""
    start, count, bytes_, data = model_values
    expected = reference.hash_bytes(start, bytes_)
    line = 'counterexample: start=0x%08x count=%d bytes=%s data=0x%x' % (start, count, bytes(bytes_).hex(), data)
    try:
        got = run_concrete(arch, entry, set(), start, count, lambda k: bytes_[k], data)
    except Violation as e:
        if not counts_alone(str(e)):
            # A call that the run cannot follow, into the PLT say: what the
            # code would return is not known.
            raise CannotModel('run on the solver\'s input, it stops there too, so its value is unknown')
        return '%s (the definition gives 0x%08x, the machine code breaks a promise at %s)' % (line, expected, e)
    if got == expected:
        raise CannotModel('the solver\'s counterexample runs as the definition says: %s' % line)
    return '%s (the definition gives 0x%08x, the machine code returns 0x%08x)' % (line, expected, got)


def pick_model(ctx, assumptions, bad, prefer=None, seconds=60):
    """A model of assumptions where bad holds: where one exists, with prefer
    too (a wrong value), a small count, and the bytes where a replay can map
    them, in that order of importance; None when the solver finds none."""
    def window(low, high):
        return z3.And(z3.UGE(ctx.data, low), z3.ULE(ctx.data + ctx.count, high))
    # Best, bytes that end at a page's end, so that a replay that maps the
    # next page unreadable shows a read past them as a fault.
    page_end = z3.Extract(11, 0, ctx.data + ctx.count) == 0
    places = []
    for low, high in [(REPLAY_LOW, REPLAY_HIGH)] + ([(REPLAY_UPPER + REPLAY_LOW, REPLAY_UPPER + REPLAY_HIGH)]
                                                    if ctx.addr_bits == 64 else []):
        places += [z3.And(window(low, high), page_end), window(low, high)]
    places.append(z3.BoolVal(True))
    for extra in ([prefer] if prefer is not None else []) + [z3.BoolVal(True)]:
        for bound in (64, 4096, 1 << 20, None):
            for place in places:
                s = new_solver(seconds)
                s.add(*assumptions)
                s.add(bad, extra, place)
                if bound is not None:
                    s.add(z3.ULE(ctx.count, bound))
                if s.check() == z3.sat:
                    return s.model()
    return None


def model_input(ctx, model):
    """(start, count, bytes, data) of a model."""
    start = model.eval(ctx.start, model_completion=True).as_long()
    count = model.eval(ctx.count, model_completion=True).as_long()
    data = model.eval(ctx.data, model_completion=True).as_long()
    if count > 1 << 20:
        raise Failure('counterexample: start=0x%08x count=%d data=0x%x (too many bytes to print)'
                      % (start, count, data))
    bytes_ = [model.eval(ctx.byte(z3.BitVecVal(k, ctx.addr_bits)), model_completion=True).as_long()
              for k in range(count)]
    return start, count, bytes_, data


def refutation(arch, entry, ctx, assumptions, bad, prefer=None, model=None):
    """The counterexample line of a failure: a model of assumptions and bad,
    chosen by pick_model, or model when the solver finds no other."""
    chosen = pick_model(ctx, assumptions, bad, prefer)
    if chosen is None:
        chosen = model
    if chosen is None:
        raise CannotModel('the solver finds no model of a failure it found before')
    return counterexample_line(arch, entry, model_input(ctx, chosen))


class Proof:
    """What the steps of one library's proof share: the library, the code
    and its loop heads, the inputs, and what each step finds for the next."""

    def __init__(self, path, out):
        self.path = path
        self.out = out
        self.began = time.time()
        self.solver = Solver()
        self.arch = None
        self.entry = None
        self.code = None
        self.heads = None
        # The symbolic inputs, shared by every path of the proof.
        self.ctx = None
        # (head, state) of each path from the entry that reaches a loop head.
        self.entries = []
        # By loop head: the unknown state there, the paths from it, the
        # sampled states and the candidate facts still standing.
        self.abstract = {}
        self.rounds = {}
        self.samples = {}
        self.cands = {}
        # By loop head: the frame pointers held there, (register, distance).
        self.anchors = {}


def prove(path, out):
    """Proves the library at path, each step's line given to out; Failure
    with the counterexample line, or CannotModel, when it cannot."""
    p = Proof(path, out)
    decode(p)
    paths_from_entry(p)
    if not p.heads:
        report(p)
        return
    sample_heads(p)
    unsampled(p)
    ways_from_heads(p)
    candidates(p)
    strengthen(p)
    induction(p)
    report(p)


def decode(p):
    """Finds the routine in the library and decodes every instruction
    reachable from its entry."""
    elf = elfmod.load(p.path, SYMBOL)
    p.arch = arch_for(elf)
    p.entry = elf.entry
    p.code, p.heads = cfg(p.arch, p.entry)
    kinds = sorted({insn.text.split()[0] for insn in p.code.values()})
    p.out('%s: %s, %s at 0x%x: %d instructions of %d kinds modelled, %d loop head%s (%s)'
          % (p.path, p.arch.name, SYMBOL, p.entry, len(p.code), len(kinds), len(p.heads),
             '' if len(p.heads) == 1 else 's', ', '.join('0x%x' % h for h in sorted(p.heads)) or 'none'))


def entry_check(p, models, st, text, cond):
    """explore's check on the paths from the entry: whether the obligation
    can fail, its model kept in models by the path's state."""
    # A path stops at its first obligation that can fail. Those before
    # it hold: the load rule's serve the ghost count's as lemmas.
    lemmas = [c for t, c in st.obligations[:st.checked - 1] if t.endswith(LOAD_RULE)] if is_ghost(text) else []
    model = p.solver.counter(st.pc + lemmas, cond)
    if model is not None:
        models[id(st)] = model
    return model is not None


def paths_from_entry(p):
    """Straight-line paths from the entry: the inputs are the caller's, so a
    failing obligation is a real counterexample."""
    arch, ctx = p.arch, Context(p.arch)
    p.ctx = ctx
    st = entry_state(ctx)
    returns = 0
    failures = []
    models = {}
    check = functools.partial(entry_check, p, models)
    # A routine that begins with its loop enters the head at once.
    paths = [(p.entry, st)] if p.entry in p.heads else explore(st, p.entry, arch, p.heads, True, check=check)
    for end, st in paths:
        if end == RET:
            finish(st)
            returns += 1
        elif end not in (STOP, FAIL):
            st.require(GHOST_BOUND, z3.ULE(st.i, ctx.count))
            p.entries.append((end, st))
        if end != FAIL:
            executor.first_failure(st, check)
        if st.failed is not None:
            text, cond = st.failed
            failures.append((end, st, text, cond, models[id(st)]))
    if failures:
        refute_from_entry(p, failures)
    p.out('  from the entry: %d paths, %d returning (proved outright), %d reaching a loop head'
          % (returns + len(p.entries), returns, len(p.entries)))


def refute_from_entry(p, failures):
    """Raises the Failure of the plainest counterexample among the failing
    paths from the entry."""
    arch, entry, ctx, path, out, solver = p.arch, p.entry, p.ctx, p.path, p.out, p.solver
    # A wrong value is the plainest counterexample; other broken
    # promises (a stray or unordered read, a store) come after.
    # The ghost h is the definition's value when every load was in
    # order and all count bytes were read.
    for end, st, text, cond, model in failures:
        if end != RET:
            continue
        sound = [c for t, c in st.obligations if t.endswith(LOAD_RULE)] + [st.i == ctx.count]
        model = solver.counter(st.pc + sound, arch.result(st) == st.h)
        if model is not None:
            out('%s: fails: %s' % (path, 'returns other than the definition\'s value'))
            raise Failure(refutation(arch, entry, ctx, st.pc + sound, arch.result(st) != st.h, model=model))
    end, st, text, cond, model = failures[0]
    out('%s: fails: %s' % (path, text))
    line = search(arch, entry, out, values_only=True)
    if line is None and not counts_alone(text):
        # Bytes loaded other than count times in all, or a call, are a
        # fault only where the value shows it: the concrete run on the
        # solver's input (which follows a direct call into local code)
        # tells.
        try:
            line = refutation(arch, entry, ctx, st.pc, z3.Not(cond), model=model)
        except CannotModel as e:
            raise CannotModel('%s; %s: the checker proves code that loads count bytes in all and calls nothing'
                              % (text, e))
    raise Failure(line or refutation(arch, entry, ctx, st.pc, z3.Not(cond), model=model))


def sample_heads(p):
    """States at each loop head from concrete runs on random inputs. A run
    that broke a promise is a counterexample already, which the induction
    and the search would take minutes to find."""
    p.samples, broken = sample(p.arch, p.entry, p.heads, random.Random(22))
    if broken is None:
        return
    start, count, byte, data = broken
    bytes_ = [byte(k) for k in range(count)]

    def wrong(n, at):
        # What the run on the first n bytes, at at, breaks, or None.
        try:
            value = run_concrete(p.arch, p.entry, set(), start, n, lambda k: bytes_[k], at)
        except Violation as e:
            return str(e) if counts_alone(str(e)) else None
        want = reference.hash_bytes(start, bytes_[:n])
        if value != want:
            return 'returns %08x, the definition %08x' % (value, want)
        return None
    # The fewest of its bytes that still show it (of the first 64, where
    # each try is quick), where a replay can map them, ending at a page's
    # end; else all of them where the sample had them.
    fewer = list(range(min(count, 64) + 1)) + ([count] if count > 64 else [])
    for n, at in [(n, REPLAY_HIGH - n) for n in fewer] + [(count, data)]:
        text = wrong(n, at)
        if text is not None:
            p.out('%s: fails on a sampled input: %s' % (p.path, text))
            raise Failure(counterexample_line(p.arch, p.entry, (start, n, bytes_[:n], at)))


def unsampled(p):
    """A loop head that no sampled run reached, where the catalogue has
    nothing to prune its candidates by: a loop that only some starts or
    counts enter, such as one that never ends. The search over the counts up
    to 4, which takes a second or so where the induction there would take
    minutes, goes first; finding nothing, the proof goes on."""
    if all(p.samples[h] for h in p.heads):
        return
    line = search(p.arch, p.entry, p.out, max_count=4)
    if line is not None:
        raise Failure(line)


def ways_from_heads(p):
    """Every way from each loop head to the next head or a return, from an
    unknown state that the invariant will constrain."""
    arch, ctx = p.arch, p.ctx
    for h in sorted(p.heads):
        hs = State(ctx)
        arch.fresh_state(hs, '%x' % h)
        # The frame at the head, as the samples show it: the stack pointer at
        # a constant distance from its value at entry, and the slots that
        # hold what the routine pushed or keeps there, whose values the
        # invariant tells. The induction proves the distance on every way in.
        frames = {s['frame'] for s in p.samples[h]}
        if len(frames) > 1:
            raise CannotModel('the loop head at 0x%x has frames of %d sizes: stack pointers %s'
                              % (h, len(frames), ', '.join('%+d' % f for f in sorted(frames))))
        if frames:
            sp = arch.stack_pointer
            hs.regs[sp] = ctx.entry[sp] + frames.pop()
            # The slots that every sampled way in writes: one that some way
            # does not write is left out, so that a read of it there is an
            # unknown value, as it is on that way.
            hs.stack = {off: z3.BitVec('stack%+d@%x' % (off, h), bits)
                        for off, bits in invariants.common_slots(p.samples[h])}
            # A register that every sample holds at the same distance from
            # the stack pointer at entry, a frame pointer, is that address
            # at the head, so that what it addresses is a frame slot; the
            # induction proves the distance on every way in.
            p.anchors[h] = invariants.frame_pointers(arch, p.samples[h])
            for r, k in p.anchors[h]:
                hs.regs[r] = ctx.entry[sp] + k
        hs.i = z3.BitVec('i@%x' % h, ctx.addr_bits)
        hs.h = z3.BitVec('h@%x' % h, 32)
        p.abstract[h] = hs
        p.rounds[h] = []
        for end, st in explore(hs.copy(), h, arch, p.heads, True):
            if end == RET:
                finish(st)
            elif end != STOP:
                # At every head the ghost count is at most count, and every
                # round adds to it without wrapping: so the loops end.
                st.require(GHOST_PROGRESS, z3.ULT(hs.i, st.i))
                st.require(GHOST_BOUND, z3.ULE(st.i, ctx.count))
            p.rounds[h].append((end, st))


def candidates(p):
    """The catalogue's facts that hold on every sampled state of each head."""
    p.cands = {h: invariants.catalogue(p.arch, p.samples[h]) for h in p.heads}
    p.out('  sampled: %s' % ', '.join('%d states at 0x%x, %d candidate facts'
                                     % (len(p.samples[h]), h, len(p.cands[h])) for h in sorted(p.heads)))


def holds(p, assumptions, goal):
    """Whether the solver shows goal under assumptions within its shorter
    limit; a query it gives up on does not hold."""
    try:
        return p.solver.counter(assumptions, goal, seconds=20) is None
    except CannotModel:
        return False


def invariant(p, h, state):
    """The candidate facts still standing at head h, of state."""
    return [c.symbolic(state) for c in p.cands[h]]


def prune(p, target, assumptions, state):
    """Drops from target's candidates those that state, reaching target
    under assumptions, can break; whether any was dropped."""
    cands = p.cands
    changed = False
    while cands[target]:
        goals = invariant(p, target, state)
        try:
            model = p.solver.counter(assumptions, z3.And(*goals), seconds=30)
        except CannotModel:
            # Too hard at once: each candidate alone, and one that is
            # still too hard is dropped, which only weakens the invariant.
            keep = [c for c, g in zip(cands[target], goals) if holds(p, assumptions, g)]
            changed |= len(keep) != len(cands[target])
            cands[target] = keep
            continue
        if model is None:
            break
        keep = [c for c, g in zip(cands[target], goals)
                if z3.is_true(model.eval(g, model_completion=True))]
        if len(keep) == len(cands[target]):
            raise CannotModel('the solver\'s model does not decide the candidates')
        cands[target] = keep
        changed = True
    return changed


def strengthen(p):
    """The candidates that hold on every way in and that every way round
    keeps, pruned until none changes: the invariant at each head."""
    changed = True
    while changed:
        changed = False
        for target, st in p.entries:
            changed |= prune(p, target, st.pc, st)
        for h in sorted(p.heads):
            for end, st in p.rounds[h]:
                if end not in (RET, STOP):
                    # The path's own obligations, proved below under the
                    # same hypothesis, serve as lemmas.
                    lemmas = [c for _, c in st.obligations]
                    changed |= prune(p, end, invariant(p, h, p.abstract[h]) + st.pc + lemmas, st)
    for h in sorted(p.heads):
        cands = p.cands[h]
        if p.samples[h] and not any(c.text.startswith('the stack pointer') for c in cands):
            raise CannotModel('the stack pointer at the loop head at 0x%x is not the same distance from '
                              'its value at entry on every way in' % h)
        for r, k in p.anchors.get(h, []):
            if invariants.anchor_text(r, k) not in [c.text for c in cands]:
                raise CannotModel('%s at the loop head at 0x%x is not the same distance from the stack '
                                  'pointer at entry on every way in' % (r, h))
        kept = [c.text for c in cands if not c.text.endswith(' at entry')]
        same = len(cands) - len(kept)
        if same:
            kept.append('%d more registers and bits as at entry' % same)
        p.out('  invariant at 0x%x: %s' % (h, ' and '.join(kept) or 'true'))


def induction(p):
    """With the invariant, every way round the loop and out of it keeps
    every promise."""
    obligations = 0
    for h in sorted(p.heads):
        for end, st in p.rounds[h]:
            assumptions = invariant(p, h, p.abstract[h]) + st.pc
            # The obligations on the ghost count may take the load rule's,
            # each proved without them, as lemmas.
            loads = [c for t, c in st.obligations if t.endswith(LOAD_RULE)]
            for text, cond in st.obligations:
                obligations += 1
                if p.solver.counter(assumptions + (loads if is_ghost(text) else []), cond) is not None:
                    p.out('%s: the induction fails: from the loop head at 0x%x, %s' % (p.path, h, text))
                    line = search(p.arch, p.entry, p.out)
                    if line is None:
                        raise CannotModel('no counterexample with a count up to 16 either: no invariant of '
                                          'the catalogue is strong enough for this loop')
                    raise Failure(line)
    p.out('  induction: %d entries to loop heads, %d ways from a head, %d obligations along them, all hold'
          % (len(p.entries), sum(len(r) for r in p.rounds.values()), obligations))


def report(p):
    """The closing line of a proof: the solver's work and the time in all."""
    p.out('  proved: %d solver queries, %.1f s in the solver, %.1f s in all'
          % (p.solver.queries, p.solver.seconds, time.time() - p.began))


def search(arch, entry, out, max_count=16, values_only=False, seconds=2):
    """Looks for an input that breaks a promise (with values_only, one that
    returns other than the definition's value of its count bytes), with
    every count up to max_count in turn, the loop unrolled. A path stops at
    its first obligation that can fail, and one that runs over
    instruction_bound(count) instructions is one that does not end; a query
    that takes over the given seconds is passed over."""
    for n in range(max_count + 1):
        ctx = Context(arch)
        ctx.count = z3.BitVecVal(n, arch.addr_bits)
        want = ctx.start
        for k in range(n):
            want = reference.sym_step(want, ctx.byte(z3.BitVecVal(k, arch.addr_bits)))
        st = entry_state(ctx)

        def can_fail(st, text, cond):
            # With the count known, the value is the definition's itself:
            # the ghost count serves no obligation here.
            if is_ghost(text):
                return False
            s = new_solver(seconds)
            s.add(*st.pc)
            s.add(z3.Not(cond))
            return s.check() == z3.sat

        check = None if values_only else can_fail
        for end, st in explore(st, entry, arch, set(), True, limit=instruction_bound(n), check=check):
            if end == LONG:
                if values_only:
                    continue
                st.failed = ('%s: runs over %d instructions without returning (it does not end)'
                             % (st.where(), instruction_bound(n)), z3.BoolVal(False))
            elif end == RET:
                value = ('returns the definition\'s value', arch.result(st) == want)
                if values_only:
                    st.obligations = [value]
                    st.checked = 0
                else:
                    st.obligations.append(value)
                executor.first_failure(st, can_fail)
            elif end == STOP and check is None:
                continue
            if st.failed is None:
                continue
            text, cond = st.failed
            prefer = arch.result(st) != want if end == RET else None
            model = pick_model(ctx, st.pc, z3.Not(cond), prefer, seconds=seconds * 5)
            if model is None:
                continue
            out('  fails at count %d: %s' % (n, text))
            return counterexample_line(arch, entry, model_input(ctx, model))
    return None


def main(argv):
    if not argv:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    status = 0
    for path in argv:
        try:
            prove(path, print)
        except Failure as e:
            print(e)
            status = max(status, 1)
        except (CannotModel, elfmod.ElfError) as e:
            print('%s: cannot prove: %s' % (path, e))
            return 2
        sys.stdout.flush()
    return status


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except Exception:
        # A fault of the checker's own is no counterexample.
        import traceback
        traceback.print_exc()
        sys.exit(2)
