# SPDX-License-Identifier: MIT
"""Writes the faulty copies of the module that proof_faults.sh compiles:
    proof_faults.py MODULE TABLE WORK TARGET
one folder WORK/N per fault, holding cur_hash.cpp and a file "what" of three
lines: the expected outcome (fault, equivalent or shift), the group of a
shift's two changes ("-" for a row of the table), and the change itself.

A row of TABLE is "expect | occurrence | old text | new text". The occurrence
N counts the old text in __hash_more; "x86-64 N" counts it in the x86-64
loops before the function, which only an x86-64 build compiles; "only
x86-64 N" and "only powerpc N" count it in __hash_more, for a row whose new
text is assembly of that target: TARGET, the compiler's triplet, picks
them. Every shift count of __hash_more, and of the x86-64 loops there, is
also made 4 more and 4 less, one at a time."""
import os
import re
import sys

module, table, work, target = sys.argv[1:]
text = open(module).read()
# The module's code alone: comments blanked, so that a fault never lands in one.
code = re.sub(r'//[^\n]*', lambda m: ' ' * len(m.group(0)), text)
body = code.index('extern "C"')
if target.startswith('x86_64-'):
    arch = 'x86-64'
elif re.match(r'(powerpc|ppc)-', target):
    arch = 'powerpc'
else:
    arch = None
faults = []
for line in open(table):
    if not line.strip() or line.startswith('#'):
        continue
    fields = [f.strip() for f in line.rstrip('\n').split(' | ', 3)]
    if len(fields) != 4 or fields[0] not in ('fault', 'equivalent'):
        sys.exit('%s: "%s" is no row: expect | occurrence | old | new' % (table, line.rstrip('\n')))
    expect, occurrence, old, new = fields
    words = occurrence.split()
    if not words or not words[-1].isdigit():
        sys.exit('%s: "%s" is no occurrence' % (table, occurrence))
    region, nth = ' '.join(words[:-1]), int(words[-1])
    if region not in ('', 'x86-64', 'only x86-64', 'only powerpc'):
        sys.exit('%s: "%s" is no occurrence: a number, after "x86-64", "only x86-64" or "only powerpc"'
                 % (table, occurrence))
    if region in ('x86-64', 'only x86-64') and arch != 'x86-64':
        continue
    if region == 'only powerpc' and arch != 'powerpc':
        continue
    at, end = (-1, body) if region == 'x86-64' else (body - 1, len(code))
    for _ in range(nth):
        at = code.find(old, at + 1, end)
        if at < 0:
            sys.exit('%s: "%s" does not occur %d times in the code: the table is out of date' % (table, old, nth))
    where = 'occurrence %d%s' % (nth, {'x86-64': ' in the x86-64 loops', 'only x86-64': ', x86-64',
                                       'only powerpc': ', powerpc'}.get(region, ''))
    faults.append((expect, '-', at, old, new.replace('\\n', '\n'), where))
# Each shift is one group, and one of its two changes must be caught.
pairs = code.index('#if defined(__x86_64__)')
shifts = [body + m.start() for m in re.finditer(r'(<<|>>) (\d+)', code[body:])]
if arch == 'x86-64':
    shifts += [pairs + m.start() for m in re.finditer(r'(<<|>>) (\d+)', code[pairs:body])]
for at in shifts:
    m = re.match(r'(<<|>>) (\d+)', code[at:])
    group = 'line %d, column %d' % (code.count('\n', 0, at) + 1, at - code.rindex('\n', 0, at))
    for d in (4, -4):
        if int(m.group(2)) + d >= 0:
            faults.append(('shift', group, at, m.group(0), '%s %d' % (m.group(1), int(m.group(2)) + d), group))
for n, (expect, group, at, old, new, where) in enumerate(faults, 1):
    os.makedirs('%s/%d' % (work, n))
    open('%s/%d/cur_hash.cpp' % (work, n), 'w').write(text[:at] + new + text[at + len(old):])
    open('%s/%d/what' % (work, n), 'w').write('%s\n%s\n%s -> %s (%s)\n'
                                              % (expect, group, old, new.replace('\n', ' '), where))
