# SPDX-License-Identifier: MIT
"""The hash as defined, written from its definition alone.

Each byte b, taken unsigned from the lowest address up, takes one step:
h = (h << 4) + b mod 2^32; g = h & 0xF0000000; when g is not 0, h ^= g and
h ^= g >> 24. Zero bytes are counted, and no bytes leave h as it started.
Both a concrete form (on Python integers) and a symbolic one (on z3
bit-vectors) are given; they are written the same way on purpose.
"""

import z3

MASK32 = 0xFFFFFFFF
TOP = 0xF0000000


def top_fold(h):
    """The second half of a step on an integer: clear the top four bits and
    fold them onto bits 4 to 7, when any is set."""
    g = h & TOP
    if g:
        h ^= g
        h ^= g >> 24
    return h


def step(h, b):
    """One step on integers: h and the result are 32-bit, b is 0..255."""
    return top_fold(((h << 4) + b) & MASK32)


def hash_bytes(start, data):
    """The definition's value of a run of bytes, going on from start."""
    h = start & MASK32
    for b in data:
        h = step(h, b)
    return h


def sym_top_fold(h):
    """top_fold on a 32-bit z3 bit-vector."""
    g = h & z3.BitVecVal(TOP, 32)
    return z3.If(g != 0, (h ^ g) ^ z3.LShR(g, 24), h)


def sym_step(h, b):
    """step on z3: h is 32-bit, b an 8-bit byte."""
    return sym_top_fold((h << 4) + z3.ZeroExt(24, b))
