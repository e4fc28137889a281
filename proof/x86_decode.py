# SPDX-License-Identifier: MIT
"""Decoding of x86-64 machine code from its bytes, with Capstone, and a
comparison of each decoded instruction with objdump's line for the same
address, so that two independent decoders must agree on every instruction
the checker models.

An operand is ('reg', name), ('imm', value) or ('mem', bits, base, index,
scale, disp), bits being None where the decoder gives no size.
"""

import re
import subprocess

from executor import CannotModel

try:
    import capstone
    from capstone import x86 as cs_x86
except ImportError:  # refused when the library is decoded, not at import
    capstone = None

SEGMENT_PREFIXES = (0x26, 0x2e, 0x36, 0x3e, 0x64, 0x65)
LEGACY_PREFIXES = SEGMENT_PREFIXES + (0x66, 0x67, 0xf0, 0xf2, 0xf3)
# The words either decoder writes before a mnemonic for a prefix byte.
PREFIX_WORDS = {'data16', 'addr32', 'cs', 'ds', 'ss', 'es', 'fs', 'gs', 'rep', 'repz', 'repe',
                'repnz', 'repne', 'bnd', 'notrack', 'lock'}
MAX_LENGTH = 15


class Decoded:
    def __init__(self, address, raw, mnemonic, ops, text, prefixes, rex):
        self.address = address
        self.raw = raw
        self.length = len(raw)
        self.mnemonic = mnemonic
        self.ops = ops
        self.text = text
        self.prefixes = prefixes  # the legacy prefix bytes, in order
        self.rex = rex


def prefix_bytes(raw):
    """The legacy prefix bytes at the start of raw, and the REX byte that
    follows them (0 when there is none)."""
    k = 0
    while k < len(raw) and raw[k] in LEGACY_PREFIXES:
        k += 1
    rex = raw[k] if k < len(raw) and 0x40 <= raw[k] <= 0x4f else 0
    return list(raw[:k]), rex


def strip_prefix_words(words):
    while len(words) > 1 and (words[0] in PREFIX_WORDS or words[0].startswith('rex')):
        words = words[1:]
    return words


class Capstone:
    def __init__(self):
        if capstone is None:
            raise CannotModel('Capstone (python3-capstone) cannot be imported, so the code cannot be decoded')
        self.md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64)
        self.md.detail = True
        self.md.syntax = capstone.CS_OPT_SYNTAX_INTEL

    def decode(self, raw, address):
        """The first instruction of raw, at address; None when the bytes
        decode to no instruction."""
        for i in self.md.disasm(raw, address, 1):
            break
        else:
            return None
        body = raw[:i.size]
        prefixes, rex = prefix_bytes(body)
        ops = []
        for o in i.operands:
            if o.type == cs_x86.X86_OP_REG:
                ops.append(('reg', i.reg_name(o.reg)))
            elif o.type == cs_x86.X86_OP_IMM:
                ops.append(('imm', o.imm))
            elif o.type == cs_x86.X86_OP_MEM:
                m = o.mem
                ops.append(('mem', o.size * 8 or None, i.reg_name(m.base) if m.base else None,
                            i.reg_name(m.index) if m.index else None, m.scale, m.disp))
            else:
                raise CannotModel('instruction "%s %s" at 0x%x has an operand of a kind the checker does not '
                                  'decode' % (i.mnemonic, i.op_str, address))
        words = strip_prefix_words(i.mnemonic.split())
        text = ('%s %s' % (i.mnemonic, i.op_str)).strip()
        return Decoded(address, body, words[-1], ops, text, prefixes, rex)


def run_objdump(args):
    try:
        return subprocess.run(['objdump'] + args, capture_output=True, text=True, check=True,
                              env={'LC_ALL': 'C', 'PATH': '/usr/bin:/bin'}).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        raise CannotModel('objdump, the second decoder, cannot disassemble the code: %s' % e)


def objdump_lines(text):
    """{address: (bytes, text)} of objdump's Intel-syntax lines, -w."""
    lines = {}
    for line in text.splitlines():
        m = re.match(r'^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$', line)
        if m:
            lines[int(m.group(1), 16)] = (bytes.fromhex(m.group(2).replace(' ', '')), m.group(3).strip())
        elif re.match(r'^\s*([0-9a-f]+):\t([0-9a-f ]+)$', line):
            # A continuation of the previous line's bytes: -w keeps them on
            # one line, so this is something else; refused when compared.
            lines[int(line.split(':')[0], 16)] = (None, '')
    return lines


SIZES = {'BYTE': 8, 'WORD': 16, 'DWORD': 32, 'QWORD': 64, 'TBYTE': 80, 'XMMWORD': 128, 'YMMWORD': 256}


def objdump_operand(op, branch):
    op = op.strip()
    if branch:
        m = re.match(r'^([0-9a-f]+)( <.*>)?$', op)
        if m:
            return ('imm', int(m.group(1), 16))
    # An absolute address is written with its segment: ds:0x10.
    m = re.match(r'^(?:([A-Z]+) PTR )?(?:\[([^\]]*)\]|[a-z]s:\[([^\]]*)\]|[a-z]s:(0x[0-9a-f]+))$', op)
    if m:
        if m.group(1) and m.group(1) not in SIZES:
            raise ValueError(op)
        size = SIZES[m.group(1)] if m.group(1) else None
        if m.group(4) is not None:
            return ('mem', size, None, None, 1, int(m.group(4), 16))
        base = index = None
        scale = 1
        disp = 0
        for term in re.findall(r'[+-]?[^+-]+', (m.group(2) or m.group(3)).replace(' ', '')):
            sign = -1 if term.startswith('-') else 1
            term = term.lstrip('+-')
            if '*' in term:
                index, s = term.split('*')
                scale = int(s)
            elif re.match(r'^(0x[0-9a-f]+|[0-9]+)$', term):
                disp += sign * int(term, 0)
            elif base is None:
                base = term
            else:
                index = term
        return ('mem', size, base, index, scale, disp)
    if re.match(r'^[a-z][a-z0-9]*$', op):
        return ('reg', op)
    if re.match(r'^-?(0x[0-9a-f]+|[0-9]+)$', op):
        return ('imm', int(op, 0))
    raise ValueError(op)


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


def parse_objdump(text):
    """(mnemonic, operands) of one objdump instruction text."""
    text = text.split('#')[0].strip()
    words = strip_prefix_words(text.split(None))
    if not words:
        return '', []
    mnemonic = words[0]
    rest = ' '.join(words[1:])
    branch = mnemonic.startswith('j') or mnemonic.startswith('call') or mnemonic.startswith('loop')
    ops = [objdump_operand(o, branch) for o in split_operands(rest)] if rest else []
    return mnemonic, ops


def normal(ops):
    """Operands as the comparison sees them: immediates to the width of the
    first operand (the decoders print them signed or not), a memory
    displacement modulo 2^64."""
    width = 64
    if ops and ops[0][0] == 'mem' and ops[0][1]:
        width = ops[0][1]
    out = []
    for o in ops:
        if o[0] == 'imm':
            out.append(('imm', o[1] % (1 << width)))
        elif o[0] == 'mem':
            out.append(('mem', o[1], o[2], o[3], o[4] if o[3] else 1, o[5] % (1 << 64)))
        else:
            out.append(o)
    return out


def register_width(name):
    """The width of a register's name, for the immediate's comparison."""
    if name in ('al', 'bl', 'cl', 'dl', 'ah', 'bh', 'ch', 'dh', 'spl', 'bpl', 'sil', 'dil') or \
            re.match(r'^r\d+b$', name):
        return 8
    if name in ('ax', 'bx', 'cx', 'dx', 'sp', 'bp', 'si', 'di') or re.match(r'^r\d+w$', name):
        return 16
    if re.match(r'^e[a-z]{2}$', name) or re.match(r'^r\d+d$', name):
        return 32
    return 64


def disagreement(d, line):
    """Why Capstone's decoding d and objdump's (bytes, text) line for the
    same address differ, or None when they agree on the instruction's
    bytes, mnemonic and operands."""
    raw, text = line
    if raw is None or raw != d.raw:
        return 'objdump decodes %s bytes there (%s), Capstone %d (%s)' % (
            'other' if raw is None else len(raw), (raw or b'').hex(), d.length, d.raw.hex())
    try:
        mnemonic, ops = parse_objdump(text)
    except ValueError as e:
        return 'objdump\'s operand "%s" of "%s" is not understood' % (e, text)
    theirs = d.mnemonic
    mine_ops = d.ops
    # Both decoders' names for the one-byte and two-byte no-ops.
    if theirs == 'nop' and not d.ops and mnemonic == 'xchg' and ops == [('reg', 'ax'), ('reg', 'ax')]:
        mnemonic, ops = 'nop', []
    if mnemonic != theirs:
        return 'objdump reads "%s", Capstone "%s"' % (text, d.text)
    if d.ops and d.ops[0][0] == 'reg':
        width = register_width(d.ops[0][1])
        mine_ops = [('imm', o[1] % (1 << width)) if o[0] == 'imm' else o for o in d.ops]
        ops = [('imm', o[1] % (1 << width)) if o[0] == 'imm' else o for o in ops]
    a, b = normal(mine_ops), normal(ops)
    if theirs == 'xchg':
        a, b = sorted(a), sorted(b)
    if len(a) != len(b):
        return 'objdump reads "%s", Capstone "%s"' % (text, d.text)
    for x, y in zip(a, b):
        if x[0] == 'mem' and y[0] == 'mem' and y[1] is None:
            x, y = x[2:], y[2:]  # objdump gives no size to lea's operand
        if x != y:
            return 'objdump reads "%s", Capstone "%s"' % (text, d.text)
    return None
