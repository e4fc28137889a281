#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that the checker reads the code the loader runs: copies of the built
# library are patched so that their section headers or symbols tell of
# other code than the segments hold, or so that the function cannot be
# taken as it is, and archives are made of the static library's member that
# the linker would not take as it is; each must be refused (exit 2) for
# that reason. With --stripped, the library without section headers, which
# the loader does not need, must still be proved, and refuted once its
# code holds a wrong mask.
#   proof_elf_views.sh SOURCE_DIR LIBRARY ARCHIVE
#   proof_elf_views.sh SOURCE_DIR LIBRARY --stripped
set -u
[ $# -ge 3 ] || { echo "usage: $0 SOURCE_DIR LIBRARY (ARCHIVE | --stripped)" >&2; exit 2; }
source_dir=$1 library=$2 third=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Each fixture is written to $work/NAME; the list gives, a line each, the
# name, the exit status prove.sh must give and a phrase its message holds.
/usr/bin/python3 - "$library" "$work" "$third" >"$work/list" <<'PY' || exit 1
import struct, sys

library, work, third = sys.argv[1:]
raw = open(library, 'rb').read()
bits = {1: 32, 2: 64}[raw[4]]
e = {1: '<', 2: '>'}[raw[5]]
machine = struct.unpack_from(e + 'H', raw, 18)[0]
if bits == 32:
    phoff, shoff = struct.unpack_from(e + 'II', raw, 28)
    phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(e + 'HHHHH', raw, 42)
    ph_fmt, sh_fmt, sym_fmt = 'IIIIIIII', 'IIIIIIIIII', 'IIIBBH'
else:
    phoff, shoff = struct.unpack_from(e + 'QQ', raw, 32)
    phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(e + 'HHHHH', raw, 54)
    ph_fmt, sh_fmt, sym_fmt = 'IIQQQQQQ', 'IIQQQQIIQQ', 'IBBHQQ'


def segments(image):
    """[(header offset, type, flags, offset, vaddr, filesz, memsz)]"""
    out = []
    for k in range(phnum):
        at = phoff + k * phentsize
        f = struct.unpack_from(e + ph_fmt, image, at)
        if bits == 32:
            p_type, p_offset, p_vaddr, _, p_filesz, p_memsz, p_flags, _ = f
        else:
            p_type, p_flags, p_offset, p_vaddr, _, p_filesz, p_memsz, _ = f
        out.append((at, p_type, p_flags, p_offset, p_vaddr, p_filesz, p_memsz))
    return out


def sections(image):
    """{name: (header offset, type, addr, offset, size, link)}"""
    headers = [struct.unpack_from(e + sh_fmt, image, shoff + k * shentsize) for k in range(shnum)]
    names = headers[shstrndx][4]
    out = {}
    for k, (name, sh_type, _, addr, offset, size, link, _, _, _) in enumerate(headers):
        text = image[names + name:image.index(b'\0', names + name)].decode()
        out[text] = (shoff + k * shentsize, sh_type, addr, offset, size, link)
    return out


def symbol(image, table, wanted):
    """(entry offset, value, size) of the defined symbol wanted in table."""
    secs = sections(image)
    _, _, _, offset, size, link = secs[table]
    strtab = [s for s in secs.values() if s[0] == shoff + link * shentsize][0][3]
    entsize = 16 if bits == 32 else 24
    for at in range(offset, offset + size, entsize):
        f = struct.unpack_from(e + sym_fmt, image, at)
        name, value, sym_size = (f[0], f[1], f[2]) if bits == 32 else (f[0], f[4], f[5])
        if image[strtab + name:image.index(b'\0', strtab + name)] == wanted:
            return at, value, sym_size
    sys.exit('%s: no %s in %s' % (library, wanted.decode(), table))


def set_symbol(image, at, value=None, size=None, info=None):
    if bits == 32:
        if value is not None:
            struct.pack_into(e + 'I', image, at + 4, value)
        if size is not None:
            struct.pack_into(e + 'I', image, at + 8, size)
        if info is not None:
            image[at + 12] = info
    else:
        if info is not None:
            image[at + 4] = info
        if value is not None:
            struct.pack_into(e + 'Q', image, at + 8, value)
        if size is not None:
            struct.pack_into(e + 'Q', image, at + 16, size)


def set_field(image, header, index, value):
    """Sets field index of the section or program header at header."""
    fmt = sh_fmt if header >= shoff else ph_fmt
    fields = list(struct.unpack_from(e + fmt, image, header))
    fields[index] = value
    struct.pack_into(e + fmt, image, header, *fields)


def break_mask(code):
    """code with the final mask widened by one bit, wherever it occurs:
    x86-64's immediate 0x0fffffff, PowerPC's rlwinm that clears the top
    four bits (mask begin 4, end 31)."""
    code = bytearray(code)
    found = 0
    if machine == 62:
        at = code.find(b'\xff\xff\xff\x0f')
        while at >= 0:
            code[at + 3] = 0x1f
            found += 1
            at = code.find(b'\xff\xff\xff\x0f', at + 4)
    else:
        for at in range(0, len(code) - 3, 4):
            (word,) = struct.unpack_from(e + 'I', code, at)
            if word >> 26 == 21 and (word >> 6) & 31 == 4 and (word >> 1) & 31 == 31:
                struct.pack_into(e + 'I', code, at, word & ~(31 << 6) | 3 << 6)
                found += 1
    if not found:
        sys.exit('%s: no final mask found in the code: the fixture is out of date' % library)
    return bytes(code)


def save(name, image, status, phrase):
    open('%s/%s' % (work, name), 'wb').write(image)
    print('%s|%d|%s' % (name, status, phrase))


secs = sections(raw)
text_header, _, text_addr, text_offset, text_size, _ = secs['.text']
dyn_at, entry, size = symbol(raw, '.dynsym', b'__hash_more')
sym_at, sym_entry, _ = symbol(raw, '.symtab', b'__hash_more')
if sym_entry != entry:
    sys.exit('%s: the built library names __hash_more at two addresses' % library)
loads = [s for s in segments(raw) if s[1] == 1]
code_segment = [s for s in loads if s[2] & 1 and s[4] <= entry < s[4] + s[5]][0]
data_segment = [s for s in loads if not s[2] & 1][0]

if third == '--stripped':
    # No section headers at all: e_shoff, e_shnum and e_shstrndx zeroed.
    image = bytearray(raw)
    if bits == 32:
        struct.pack_into(e + 'I', image, 32, 0)
        struct.pack_into(e + 'HH', image, 48, 0, 0)
    else:
        struct.pack_into(e + 'Q', image, 40, 0)
        struct.pack_into(e + 'HH', image, 60, 0, 0)
    save('stripped', image, 0, 'proved:')
    # The same with a wrong final mask in the code: a reader that needs
    # section headers cannot find the function, the loader's view is wrong.
    image[text_offset:text_offset + text_size] = break_mask(raw[text_offset:text_offset + text_size])
    save('stripped-wrong-mask', image, 1, 'returns other than the definition\'s value')
    sys.exit(0)

# The segment holds a wrong mask; the .text section header points at a
# clean copy of the code appended to the file.
image = bytearray(raw)
clean = raw[text_offset:text_offset + text_size]
image[text_offset:text_offset + text_size] = break_mask(clean)
copy = len(image) + (-len(image) % 64)
image += b'\0' * (copy - len(image)) + clean
set_field(image, text_header, 4, copy)
save('text-elsewhere', image, 2, 'section .text and the loadable segment disagree')

# A faulty copy of the code after the code segment's end, inside a
# segment made longer for it; .dynsym names the faulty copy, .symtab the
# good one, and the .dynsym section header is retyped, so that a reader
# of section headers would fall back to .symtab.
image = bytearray(raw)
seg_header, _, _, seg_offset, seg_vaddr, seg_filesz, _ = code_segment
delta = seg_filesz + (-seg_filesz % 64) + 64
start = seg_offset + delta + text_addr - seg_vaddr
following = [s[3] for s in loads if s[3] > seg_offset] + [len(raw)]
later = [s[4] for s in loads if s[4] > seg_vaddr]
if start + text_size > min(following) or later and seg_vaddr + delta + text_addr - seg_vaddr + text_size > min(later):
    sys.exit('%s: no room after the code segment for a second copy' % library)
image[start:start + text_size] = break_mask(clean)
grown = delta + text_addr - seg_vaddr + text_size
for index in ((5, 6) if bits == 64 else (4, 5)):
    set_field(image, seg_header, index, grown)
set_symbol(image, dyn_at, value=entry + delta)
set_field(image, secs['.dynsym'][0], 1, 1)
save('dynsym-retyped', image, 2, 'at the dynamic symbol table\'s address, is of type 1')
# The same with the .dynsym header intact: .symtab disagrees.
image = bytearray(image)
set_field(image, secs['.dynsym'][0], 1, 11)
save('symtab-elsewhere', image, 2, 'symbol table .symtab puts __hash_more at 0x%x, the dynamic table at 0x%x'
     % (entry, entry + delta))

# Symbols that the loader would not give, or that the checker cannot take
# as they are; .symtab is changed alike, so that only the dynamic symbol is
# at fault.
info = raw[dyn_at + (12 if bits == 32 else 4)]
other = dyn_at + (13 if bits == 32 else 5)
for name, value, sym_size, new_info, visibility, status, phrase in (
        ('in-data', data_segment[4], min(size, data_segment[5]), None, None, 2, 'is in no executable segment'),
        ('past-segment', code_segment[4] + code_segment[5] - 4, 16, None, None, 2, 'past the end of its segment'),
        ('ifunc', None, None, info & 0xF0 | 10, None, 2, 'is an indirect function'),
        ('object', None, None, info & 0xF0 | 1, None, 2, 'not a function'),
        ('local', None, None, info & 0x0F, None, 2, 'which no program can refer to'),
        ('hidden', None, None, None, 2, 2, 'is hidden from other modules'),
        ('no-size', None, 0, None, None, 2, 'has no size')):
    image = bytearray(raw)
    for at in (dyn_at, sym_at):
        set_symbol(image, at, value=value, size=sym_size, info=new_info)
    if visibility is not None:
        image[other] = visibility
    save(name, image, status, phrase)

# No dynamic segment: the PT_DYNAMIC header made a PT_NULL.
image = bytearray(raw)
dynamic = [s for s in segments(raw) if s[1] == 2][0]
set_field(image, dynamic[0], 0, 0)
save('no-dynamic', image, 2, 'no dynamic segment')

# Two dynamic entries that the checker does not need, the soname's and the
# symbol size's, retagged: the library marked as one with text relocations,
# and a table of one relocation that applies at the function's entry,
# written over .eh_frame, which the checker does not read. Either way the
# loader would change the code.
width = 8 if bits == 32 else 16
entries = {}
for at in range(dynamic[3], dynamic[3] + dynamic[5], width):
    tag = struct.unpack_from(e + ('i' if bits == 32 else 'q'), raw, at)[0]
    entries.setdefault(tag, at)


def set_entry(image, at, tag, value):
    struct.pack_into(e + ('iI' if bits == 32 else 'qQ'), image, at, tag, value)


image = bytearray(raw)
set_entry(image, entries[14], 22, 0)
save('text-relocations', image, 2, 'has text relocations')
image = bytearray(raw)
_, _, eh_addr, eh_offset, _, _ = secs['.eh_frame']
# A relative relocation: R_X86_64_RELATIVE, R_PPC_RELATIVE.
rela = struct.pack(e + ('IIi' if bits == 32 else 'QQq'), entry, 8 if machine == 62 else 22, 0)
image[eh_offset:eh_offset + len(rela)] = rela
set_entry(image, entries[14], 7, eh_addr)
set_entry(image, entries[11], 8, len(rela))
save('relocated-code', image, 2, 'a dynamic relocation applies at 0x%x' % entry)

# The segment of the dynamic table moved into the last page of the code:
# the loader's mapping of it would replace the code's bytes there.
image = bytearray(raw)
dyn_segment = [s for s in loads if s[4] <= dynamic[4] < s[4] + s[6]][0]
code_end = code_segment[4] + code_segment[5]
moved = code_end - (16 if code_end % 4096 == 0 else 0)
for header, vaddr in ((dyn_segment[0], dyn_segment[4]), (dynamic[0], dynamic[4])):
    for index in ((3, 4) if bits == 64 else (2, 3)):
        set_field(image, header, index, vaddr - dyn_segment[4] + moved)
save('shared-page', image, 2, 'shares a page with the one at 0x%x' % code_segment[4])

# A dynamic table without its hash table's entry: the loader finds no
# symbol, so the checker may not either.
image = bytearray(raw)
_, _, _, dyn_offset, _, dyn_size, _ = dynamic
width = 8 if bits == 32 else 16
tag_fmt = e + ('i' if bits == 32 else 'q')
hashes = 0
for at in range(dyn_offset, dyn_offset + dyn_size, width):
    if struct.unpack_from(tag_fmt, image, at)[0] in (4, 0x6ffffef5):
        struct.pack_into(tag_fmt, image, at, 0x6ffffd00)
        hashes += 1
if not hashes:
    sys.exit('%s: no hash table in the dynamic table' % library)
save('no-hash', image, 2, 'has no hash table')


# Archives made of the static library's member, each to be refused: its
# code relocated, behind a member that does not define the function; only
# a member that does not define it; the member without a symbol index.
def members(archive):
    at, out = 8, []
    while at < len(archive):
        size = int(archive[at + 48:at + 58])
        out.append((archive[at:at + 16].rstrip(b' '), archive[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return out


def archive(entries, index=True):
    # entries: (name, object, defines the symbol); names longer than 15
    # characters go to the long-name table.
    names = b''.join(n + b'/\n' for n, _, _ in entries if len(n) > 15)
    def header(name, size):
        return b'%-16s%-12d%-6d%-6d%-8s%-10d`\n' % (name, 0, 0, 0, b'644', size)
    def pad(data):
        return data + b'\n' * (len(data) % 2)
    body, offsets, long_at = [], [], 0
    for name, data, _ in entries:
        if len(name) > 15:
            member_name = b'/%d' % long_at
            long_at += len(name) + 2
        else:
            member_name = name + b'/'
        body.append(header(member_name, len(data)) + pad(data))
    defined = [k for k, (_, _, d) in enumerate(entries) if d]
    lead = b''
    if names:
        lead = header(b'//', len(names)) + pad(names)
    if index:
        table_size = 4 + 4 * len(defined) + len(b'__hash_more\0') * len(defined)
        first = 8 + 60 + table_size + table_size % 2 + len(lead)
        at, starts = first, []
        for part in body:
            starts.append(at)
            at += len(part)
        table = struct.pack('>I', len(defined)) + b''.join(struct.pack('>I', starts[k]) for k in defined)
        table += b'__hash_more\0' * len(defined)
        lead = header(b'/', len(table)) + pad(table) + lead
    return b'!<arch>\n' + lead + b''.join(body)


member_name, obj = [m for m in members(open(third, 'rb').read()) if m[0] not in (b'/', b'//')][0]
member_name = member_name.rstrip(b'/')
o_shoff = struct.unpack_from(e + ('I' if bits == 32 else 'Q'), obj, 32 if bits == 32 else 40)[0]
o_shnum, o_shstrndx = struct.unpack_from(e + 'HH', obj, 48 if bits == 32 else 60)
o_headers = [struct.unpack_from(e + sh_fmt, obj, o_shoff + k * shentsize) for k in range(o_shnum)]
o_names = o_headers[o_shstrndx][4]
def o_section(wanted):
    for k, h in enumerate(o_headers):
        if obj[o_names + h[0]:obj.index(b'\0', o_names + h[0])] == wanted:
            return k, o_shoff + k * shentsize
    sys.exit('%s: no section %s in the archive\'s member' % (third, wanted.decode()))
# A decoy member ahead of the real one, with a long name: a copy in which
# __hash_more is local, so that the index does not name it.
decoy = bytearray(obj)
symtab = o_headers[o_section(b'.symtab')[0]]
strtab = o_headers[symtab[6]][4]
entsize = 16 if bits == 32 else 24
for at in range(symtab[4], symtab[4] + symtab[5], entsize):
    name = struct.unpack_from(e + 'I', obj, at)[0]
    if obj[strtab + name:obj.index(b'\0', strtab + name)] == b'__hash_more':
        decoy[at + (12 if bits == 32 else 4)] &= 0x0F
# The member with the relocations of its unwinding table retargeted at its
# code, as if the linker had to fill in fields there.
relocated = bytearray(obj)
text_index = o_section(b'.text')[0]
rela_header = o_section(b'.rela.eh_frame')[1]
fields = list(struct.unpack_from(e + sh_fmt, relocated, rela_header))
fields[7] = text_index
struct.pack_into(e + sh_fmt, relocated, rela_header, *fields)
long_decoy = b'a-member-named-at-length.o'
long_real = b'the-member-that-defines-it.o'
for name, entries, index, phrase in (
        ('archive-relocated', [(long_decoy, bytes(decoy), False), (long_real, bytes(relocated), True)], True,
         'member %s: .rela.eh_frame relocates .text' % long_real.decode()),
        ('archive-decoy-only', [(long_decoy, bytes(decoy), False)], True,
         'no member of the archive defines __hash_more'),
        ('archive-no-index', [(member_name, obj, True)], False, 'the archive has no symbol index')):
    save(name + '.a', archive(entries, index), 2, phrase)
PY

failed=0
while IFS='|' read -r name status phrase; do
    output=$(bash "$source_dir/scripts/prove.sh" "$work/$name" 2>&1)
    got=$?
    if [ "$got" = "$status" ] && grep -qF -- "$phrase" <<<"$output"; then
        echo "ok $name: exit $got: $(tail -n 1 <<<"$output")"
    else
        echo "FAILED $name: exit $got, not $status with \"$phrase\":"
        sed 's/^/    /' <<<"$output"
        failed=$((failed + 1))
    fi
done <"$work/list"
[ -s "$work/list" ] || { echo "no fixture was made"; exit 1; }
echo "$(wc -l <"$work/list") fixtures, $failed failed"
[ "$failed" = 0 ]
