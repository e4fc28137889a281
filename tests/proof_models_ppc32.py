# SPDX-License-Identifier: MIT
"""The checker's concrete semantics of 32-bit PowerPC, instruction kind by
instruction kind, against Unicorn's emulator; then whole runs of the
library's __hash_more under both.

usage: proof_models_ppc32.py [LIBRARY]

Each kind gets random fields (registers, immediates, shift and mask
fields, BO and BI) and random registers, CR, CA, SO, CTR and LR, with the
values where sign extension, carries and shifts turn over among them. Both
run the instruction from the same state; every GPR, every CR bit, CA, SO,
CTR, LR and the next instruction address must agree, and the next address
must be one the checker's control-flow graph names. A load maps memory at
whatever address the emulator reads, and the checker's context is given
the bytes the emulator read there: a load the checker places anywhere else
breaks its load rule, a disagreement.

Without LIBRARY the library is compiled from lib/cur_hash.cpp with the
PowerPC cross compiler. Exit status 0 when all agree, 1 on any
disagreement, 77 when Unicorn cannot be imported or there is neither a
library nor a cross compiler.
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, 'proof'))

try:
    import unicorn
    from unicorn import ppc_const as P
except ImportError as e:
    print('proof_models_ppc32: skipped: cannot import unicorn (%s)' % e)
    sys.exit(77)

import z3

import elf as elfmod
import executor
import ppc32
import prove
from executor import RET, Violation

CODE = 0x10000
SET_FLAGS = CODE + 0x800
GET_FLAGS = CODE + 0x900
PAGE = 0x1000
MASK32 = 0xFFFFFFFF

# Values where sign extension, carries, compares and shifts turn over.
EDGES = [0, 1, 2, 31, 32, 33, 63, 64, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
         0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFF8000, 0xFFFF7FFF, 0x0000FFFF, 0x00FF00FF]
IMM_EDGES = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0x8001]


def value(rng):
    pick = rng.random()
    if pick < 0.35:
        return rng.choice(EDGES)
    if pick < 0.45:
        return rng.randrange(70)
    return rng.randrange(1 << 32)


def imm16(rng):
    return rng.choice(IMM_EDGES) if rng.random() < 0.3 else rng.randrange(1 << 16)


def d_form(opcd, rt, ra, imm):
    return (opcd << 26) | (rt << 21) | (ra << 16) | (imm & 0xFFFF)


def x_form(rt, ra, rb, xo, rc=0):
    """Opcode 31's X and XO forms (OE left 0)."""
    return (31 << 26) | (rt << 21) | (ra << 16) | (rb << 11) | (xo << 1) | rc


def reg(rng):
    return rng.randrange(32)


def kinds():
    """name -> a function of rng giving an instruction word of that kind."""
    k = {}
    for name, opcd in (('addi', 14), ('addis', 15), ('mulli', 7), ('addic', 12), ('addic.', 13),
                       ('subfic', 8), ('ori', 24), ('oris', 25), ('xori', 26), ('xoris', 27),
                       ('andi.', 28), ('andis.', 29)):
        k[name] = lambda rng, opcd=opcd: d_form(opcd, reg(rng), reg(rng), imm16(rng))
    k['cmpwi'] = lambda rng: d_form(11, rng.randrange(8) << 2, reg(rng), imm16(rng))
    k['cmplwi'] = lambda rng: d_form(10, rng.randrange(8) << 2, reg(rng), imm16(rng))
    for name, opcd in (('rlwimi', 20), ('rlwinm', 21), ('rlwnm', 23)):
        k[name] = lambda rng, opcd=opcd: ((opcd << 26) | (reg(rng) << 21) | (reg(rng) << 16) | (reg(rng) << 11)
                                          | (rng.randrange(32) << 6) | (rng.randrange(32) << 1)
                                          | rng.randrange(2))
    for name, (opcd, update) in {'lbz': (34, 0), 'lbzu': (35, 1), 'lhz': (40, 0), 'lhzu': (41, 1),
                                 'lwz': (32, 0), 'lwzu': (33, 1), 'lha': (42, 0), 'lhau': (43, 1)}.items():
        k[name] = lambda rng, opcd=opcd, update=update: d_form(opcd, *update_regs(rng, update), imm16(rng))
    for name, (xo, update) in {'lbzx': (87, 0), 'lbzux': (119, 1), 'lhzx': (279, 0), 'lhzux': (311, 1),
                               'lwzx': (23, 0), 'lwzux': (55, 1), 'lhbrx': (790, 0), 'lwbrx': (534, 0)}.items():
        k[name] = lambda rng, xo=xo, update=update: x_form(*update_regs(rng, update), reg(rng), xo)
    for name, xo in (('add', 266), ('subf', 40), ('mullw', 235), ('addc', 10), ('subfc', 8), ('adde', 138),
                     ('subfe', 136), ('mulhw', 75), ('mulhwu', 11)):
        k[name] = lambda rng, xo=xo: x_form(reg(rng), reg(rng), reg(rng), xo, rng.randrange(2))
    for name, xo in (('neg', 104), ('addze', 202), ('subfze', 200)):
        k[name] = lambda rng, xo=xo: x_form(reg(rng), reg(rng), 0, xo, rng.randrange(2))
    for name, xo in (('and', 28), ('andc', 60), ('or', 444), ('orc', 412), ('xor', 316), ('nand', 476),
                     ('nor', 124), ('eqv', 284), ('slw', 24), ('srw', 536), ('sraw', 792)):
        k[name] = lambda rng, xo=xo: x_form(reg(rng), reg(rng), reg(rng), xo, rng.randrange(2))
    k['mr'] = lambda rng: (lambda s: x_form(s, reg(rng), s, 444, rng.randrange(2)))(reg(rng))
    k['srawi'] = lambda rng: x_form(reg(rng), reg(rng), rng.randrange(32), 824, rng.randrange(2))
    for name, xo in (('cntlzw', 26), ('extsb', 954), ('extsh', 922)):
        k[name] = lambda rng, xo=xo: x_form(reg(rng), reg(rng), 0, xo, rng.randrange(2))
    k['cmpw'] = lambda rng: x_form(rng.randrange(8) << 2, reg(rng), reg(rng), 0)
    k['cmplw'] = lambda rng: x_form(rng.randrange(8) << 2, reg(rng), reg(rng), 32)
    for name, (spr, xo) in {'mtlr': (8, 467), 'mtctr': (9, 467), 'mflr': (8, 339), 'mfctr': (9, 339)}.items():
        k[name] = lambda rng, spr=spr, xo=xo: x_form(reg(rng), spr & 31, spr >> 5, xo)
    for name, xo in (('crand', 257), ('cror', 449), ('crxor', 193), ('crnand', 225), ('crnor', 33),
                     ('creqv', 289), ('crandc', 129), ('crorc', 417)):
        k[name] = lambda rng, xo=xo: (19 << 26) | (reg(rng) << 21) | (reg(rng) << 16) | (reg(rng) << 11) | (xo << 1)
    k['mcrf'] = lambda rng: (19 << 26) | (rng.randrange(8) << 23) | (rng.randrange(8) << 18)
    k['b'] = lambda rng: ((18 << 26) | (branch_offset(rng, 24) & 0x03FFFFFC) | (rng.randrange(2) << 1))
    # Every BO, hinted and "z" bits included, every BI.
    k['bc'] = lambda rng: ((16 << 26) | (rng.randrange(32) << 21) | (reg(rng) << 16)
                           | (branch_offset(rng, 14) & 0xFFFC) | (rng.randrange(2) << 1))
    k['bclr'] = lambda rng: ((19 << 26) | (rng.randrange(32) << 21) | (reg(rng) << 16)
                             | (rng.randrange(4) << 11) | (16 << 1))
    return k


def update_regs(rng, update):
    """(rt, ra) of a load; an update form needs ra other than 0 and rt."""
    rt = reg(rng)
    ra = reg(rng)
    while update and (ra == 0 or ra == rt):
        ra = reg(rng)
    return rt, ra


def branch_offset(rng, bits):
    """A word offset of a branch field of bits bits, with its extremes."""
    top = 1 << (bits - 1)
    edges = [0, 4, -4, top - 4, -top, 8]
    return rng.choice(edges) if rng.random() < 0.3 else rng.randrange(-top, top) & ~3


def refused_kinds():
    """Instructions a run must not execute: stores and calls."""
    k = {}
    for opcd in (36, 37, 38, 39, 44, 45, 47):
        k['store %d' % opcd] = lambda rng, opcd=opcd: d_form(opcd, reg(rng), reg(rng), imm16(rng))
    for xo in (215, 247, 407, 439, 151, 183, 662, 918, 150):
        k['indexed store %d' % xo] = lambda rng, xo=xo: x_form(reg(rng), reg(rng), reg(rng), xo)
    k['bl'] = lambda rng: (18 << 26) | (branch_offset(rng, 24) & 0x03FFFFFC) | 1
    # Always taken, so that the call is certain.
    k['bcl'] = lambda rng: (16 << 26) | (20 << 21) | (branch_offset(rng, 14) & 0xFFFC) | 1
    k['bclrl'] = lambda rng: (19 << 26) | (20 << 21) | (16 << 1) | 1
    k['bcctrl'] = lambda rng: (19 << 26) | (20 << 21) | (528 << 1) | 1
    return k


class Machine:
    """One Unicorn PowerPC, a page of code and memory mapped where a load
    reads it."""

    def __init__(self, rng):
        self.rng = rng
        self.uc = unicorn.Uc(unicorn.UC_ARCH_PPC, unicorn.UC_MODE_PPC32 | unicorn.UC_MODE_BIG_ENDIAN)
        self.uc.mem_map(CODE, PAGE)
        self.gpr = [getattr(P, 'UC_PPC_REG_%d' % n) for n in range(32)]
        self.mapped = []
        self.reads = []
        # mtcrf 0xff,r3; mtxer r4 and mfcr r3; mfxer r4: the emulator's CR
        # and XER are reached through the instructions that move them.
        self.program(SET_FLAGS, [x_form(3, 0, 0, 144) | (0xFF << 12), x_form(4, 1, 0, 467)])
        self.program(GET_FLAGS, [x_form(3, 0, 0, 19), x_form(4, 1, 0, 339)])
        self.uc.hook_add(unicorn.UC_HOOK_MEM_READ_UNMAPPED, self.map_on_read)
        self.uc.hook_add(unicorn.UC_HOOK_MEM_READ, self.on_read)

    def program(self, address, words):
        self.uc.mem_write(address, b''.join(struct.pack('>I', w) for w in words))
        self.uc.ctl_remove_cache(address, address + 4 * len(words))

    def map_on_read(self, uc, access, address, size, value, data):
        first = address & ~(PAGE - 1)
        last = (address + size - 1) & MASK32 & ~(PAGE - 1)
        for page in {first, last}:
            try:
                uc.mem_map(page, PAGE)
            except unicorn.UcError:
                continue
            uc.mem_write(page, bytes(self.rng.randrange(256) for _ in range(PAGE)))
            self.mapped.append(page)
        return True

    def on_read(self, uc, access, address, size, value, data):
        self.reads.append((address, size))

    def unmap(self):
        for page in self.mapped:
            self.uc.mem_unmap(page, PAGE)
        self.mapped = []

    def step(self, word, s):
        """Runs one instruction at CODE from state s; returns the state after."""
        uc = self.uc
        uc.reg_write(self.gpr[3], s['cr'])
        uc.reg_write(self.gpr[4], (s['so'] << 31) | (s['ca'] << 29))
        uc.emu_start(SET_FLAGS, SET_FLAGS + 8, count=2)
        for n in range(32):
            uc.reg_write(self.gpr[n], s['r'][n])
        uc.reg_write(P.UC_PPC_REG_CTR, s['ctr'])
        uc.reg_write(P.UC_PPC_REG_LR, s['lr'])
        self.program(CODE, [word])
        self.reads = []
        try:
            uc.emu_start(CODE, CODE + 4, count=1)
        except unicorn.UcError as e:
            # A branch to an unmapped address stops at the fetch there.
            if e.errno != unicorn.UC_ERR_FETCH_UNMAPPED:
                raise
        out = {'r': [uc.reg_read(self.gpr[n]) for n in range(32)], 'pc': uc.reg_read(P.UC_PPC_REG_PC),
               'ctr': uc.reg_read(P.UC_PPC_REG_CTR), 'lr': uc.reg_read(P.UC_PPC_REG_LR), 'reads': self.reads}
        uc.emu_start(GET_FLAGS, GET_FLAGS + 8, count=2)
        out['cr'] = uc.reg_read(self.gpr[3])
        xer = uc.reg_read(self.gpr[4])
        out['so'], out['ca'] = xer >> 31 & 1, xer >> 29 & 1
        return out


def no_code(address):
    """The code at address, of which the model's context has none: a run
    follows no call."""
    raise executor.CannotModel('no code at 0x%x' % address)


def model_step(word, s, reads, memory):
    """Runs the checker's model of word at CODE from state s; the context's
    data is the first address the emulator read, its bytes memory's."""
    insn = ppc32.decode_word(CODE, word, True)
    data = reads[0][0] if reads else 0
    count = sum(size for _, size in reads)
    ctx = executor.Context(types.SimpleNamespace(addr_bits=32, stack_pointer='r1', insn=no_code),
                           {'data': data, 'count': count, 'start': 0,
                            'byte': lambda k: memory[(data + k) & MASK32]})
    st = executor.State(ctx)
    st.insn = insn
    for n in range(32):
        st.regs['r%d' % n] = ppc32.bv(s['r'][n])
    st.regs['ctr'] = ppc32.bv(s['ctr'])
    st.regs['lr'] = ppc32.bv(s['lr'])
    for n in range(32):
        st.regs['cr%d' % n] = z3.BoolVal(bool(s['cr'] >> (31 - n) & 1))
    st.regs['ca'] = z3.BoolVal(bool(s['ca']))
    st.regs['so'] = z3.BoolVal(bool(s['so']))
    nxt = None
    for cond, target in insn.execute(st):
        if cond is None or z3.is_true(z3.simplify(cond)):
            nxt = target
            break
    out = {'r': [st.get('r%d' % n).as_long() for n in range(32)],
           'ctr': st.get('ctr').as_long(), 'lr': st.get('lr').as_long(),
           'cr': sum(1 << (31 - n) for n in range(32) if z3.is_true(z3.simplify(st.get('cr%d' % n)))),
           'ca': int(z3.is_true(z3.simplify(st.get('ca')))), 'so': int(z3.is_true(z3.simplify(st.get('so'))))}
    if nxt == RET:
        nxt = out['lr'] & ~3
    out['pc'] = nxt
    targets = [out['lr'] & ~3 if t == RET else t for t in insn.targets]
    return insn, out, targets


def differences(emu, mod, targets):
    diffs = []
    for n in range(32):
        if emu['r'][n] != mod['r'][n]:
            diffs.append('r%d 0x%08x, the model 0x%08x' % (n, emu['r'][n], mod['r'][n]))
    if emu['cr'] != mod['cr']:
        diffs.append('CR 0x%08x, the model 0x%08x' % (emu['cr'], mod['cr']))
    for name in ('ca', 'so', 'ctr', 'lr', 'pc'):
        if emu[name] != mod[name]:
            diffs.append('%s 0x%x, the model %s' % (name, emu[name],
                                                    'none' if mod[name] is None else '0x%x' % mod[name]))
    if emu['pc'] not in targets:
        diffs.append('next address 0x%x, not among the graph\'s %s' % (emu['pc'], [hex(t) for t in targets]))
    return diffs


def random_state(rng):
    return {'r': [value(rng) for _ in range(32)], 'cr': rng.randrange(1 << 32), 'ca': rng.randrange(2),
            'so': rng.randrange(2), 'ctr': rng.choice([0, 1, 2, 0xFFFFFFFF, 0x80000000, value(rng)]),
            'lr': value(rng)}


def relate(word, s, rng):
    """Now and then makes rA's value that of the immediate or of rB (or its
    complement or negation): a carry or compare that turns over only when
    the operands match is otherwise all but never drawn."""
    ra, rb, imm = (word >> 16) & 31, (word >> 11) & 31, word & 0xFFFF
    if rng.random() < 0.3:
        b = s['r'][rb]
        s['r'][ra] = rng.choice([ppc32.exts16(imm) & MASK32, imm, (imm << 16) & MASK32,
                                 b, ~b & MASK32, -b & MASK32, (b + 1) & MASK32])


def instructions(rng, per_kind, out):
    m = Machine(rng)
    states = disagreements = 0
    shown = 0
    for name, make in sorted(kinds().items()):
        bad = 0
        for _ in range(per_kind):
            word = make(rng)
            s = random_state(rng)
            relate(word, s, rng)
            emu = m.step(word, s)
            memory = {}
            for address, size in emu['reads']:
                for k in range(size):
                    memory[(address + k) & MASK32] = m.uc.mem_read((address + k) & MASK32, 1)[0]
            m.unmap()
            try:
                insn, mod, targets = model_step(word, s, emu['reads'], memory)
                diffs = differences(emu, mod, targets)
                text = insn.text
            except (Violation, ppc32.Unmodelled, executor.CannotModel) as e:
                diffs = ['the model refuses it: %s' % e]
                text = '0x%08x' % word
            if diffs:
                bad += 1
                if shown < 20:
                    shown += 1
                    out('  disagree: %s (0x%08x) from r=%s cr=0x%08x ca=%d so=%d ctr=0x%x lr=0x%x: %s'
                        % (text, word, ['0x%x' % v for v in s['r']], s['cr'], s['ca'], s['so'], s['ctr'],
                           s['lr'], '; '.join(diffs)))
        out('%-8s %5d states, %d disagreements' % (name, per_kind, bad))
        states += per_kind
        disagreements += bad
    refused = 0
    for name, make in sorted(refused_kinds().items()):
        for _ in range(max(4, per_kind // 10)):
            word = make(rng)
            try:
                model_step(word, random_state(rng), [], {})
            except Violation:
                refused += 1
                continue
            disagreements += 1
            out('  disagree: %s (0x%08x) runs in the model; it must end the run' % (name, word))
    out('stores and calls: %d refused as they must be' % refused)
    return states, disagreements


# Whole runs of the library.

def load_library(uc, path):
    """Maps the library's PT_LOAD segments, read from its program headers."""
    with open(path, 'rb') as f:
        raw = f.read()
    if raw[:6] != b'\x7fELF\x01\x02':
        raise SystemExit('%s is no 32-bit big-endian ELF file' % path)
    phoff, = struct.unpack_from('>I', raw, 28)
    phentsize, phnum = struct.unpack_from('>HH', raw, 42)
    for k in range(phnum):
        p_type, p_offset, p_vaddr, _, p_filesz, p_memsz, _, _ = struct.unpack_from('>8I', raw, phoff + k * phentsize)
        if p_type != 1:
            continue
        first = p_vaddr & ~(PAGE - 1)
        end = (p_vaddr + p_memsz + PAGE - 1) & ~(PAGE - 1)
        for page in range(first, end, PAGE):
            try:
                uc.mem_map(page, PAGE)
            except unicorn.UcError:
                pass  # shared with the segment before
        uc.mem_write(p_vaddr, raw[p_offset:p_offset + p_filesz])


def build_library(directory):
    compiler = 'powerpc-linux-gnu-g++'
    path = os.path.join(directory, 'libcur_hash.so')
    try:
        subprocess.run([compiler, '-O2', '-fPIC', '-shared', '-fno-exceptions', '-fno-rtti',
                        '-falign-functions=64', '-I', os.path.join(SOURCE, 'lib'), '-o', path,
                        os.path.join(SOURCE, 'lib', 'cur_hash.cpp')], check=True)
    except FileNotFoundError:
        return None
    return path


def paths(library, rng, runs, out):
    elf = elfmod.load(library, prove.SYMBOL)
    arch = ppc32.Arch(elf)
    entry = elf.entry
    code, heads = prove.cfg(arch, entry)
    out('%s: %d instructions decoded from the entry, %d loop heads' % (os.path.basename(library), len(code),
                                                                      len(heads)))
    uc = unicorn.Uc(unicorn.UC_ARCH_PPC, unicorn.UC_MODE_PPC32 | unicorn.UC_MODE_BIG_ENDIAN)
    load_library(uc, library)
    stack, stop, buffer = 0x7FFE0000, 0x00F00000, 0x40000000
    uc.mem_map(stack, 0x20000)
    uc.mem_map(stop, PAGE)
    uc.mem_map(buffer, 0x10000)
    disagreements = 0
    for run in range(runs):
        count = rng.choice([rng.randrange(16), rng.randrange(80), rng.randrange(600)])
        data = buffer + rng.randrange(0x10000 - count)
        start = rng.choice([0, 0xFFFFFFFF, 0x80000000, 0x0FFFFFFF, 0xF0000000, rng.randrange(1 << 32)])
        raw = bytes(rng.choice([0, 0xFF, 0x80, 0x7F, rng.randrange(256)]) for _ in range(count))
        uc.mem_write(data, raw)
        for n in range(32):
            uc.reg_write(getattr(P, 'UC_PPC_REG_%d' % n), 0x1000 * n + 0x55)
        uc.reg_write(P.UC_PPC_REG_1, stack + 0x10000)
        uc.reg_write(P.UC_PPC_REG_3, data)
        uc.reg_write(P.UC_PPC_REG_4, count)
        uc.reg_write(P.UC_PPC_REG_5, start)
        uc.reg_write(P.UC_PPC_REG_LR, stop)
        uc.emu_start(entry, stop)
        got = uc.reg_read(P.UC_PPC_REG_3)
        try:
            want = prove.run_concrete(arch, entry, heads, start, count, lambda k: raw[k], data)
        except Violation as e:
            want = 'a broken promise: %s' % e
        if got != want:
            disagreements += 1
            out('  disagree: start=0x%08x count=%d bytes=%s: the emulator returns 0x%08x, the model %s'
                % (start, count, raw.hex(), got, want if isinstance(want, str) else '0x%08x' % want))
    out('whole runs: %d compared, %d disagreements' % (runs, disagreements))
    return disagreements


def main(argv):
    rng = random.Random(int(os.environ.get('PROOF_MODELS_SEED', '3203')))
    out = print
    states, bad = instructions(rng, 120, out)
    out('instructions: %d states compared, %d disagreements' % (states, bad))
    with tempfile.TemporaryDirectory() as tmp:
        library = argv[0] if argv else build_library(tmp)
        if library is None:
            out('whole runs: skipped: no library given and no powerpc-linux-gnu-g++')
            return 1 if bad else 77
        bad += paths(library, rng, 200, out)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
