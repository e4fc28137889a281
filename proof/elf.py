# SPDX-License-Identifier: MIT
"""Finds a function the way the dynamic loader does and reads the bytes the
loader maps for it, for either ELF class and either byte order.

A shared library is read through its program headers alone: the dynamic
segment gives the symbol and string tables and the symbol count (from the
hash table), and every address is mapped through the PT_LOAD segments. The
section headers, which the loader never reads, are only checked: where
they describe the function's segment or name the function, they must agree
with the loader's view, or the library is refused, since a disassembler
or a reader of them would see other code than the code that runs.

A static archive is read as the linker reads it: the member that its symbol
index names for the function, a relocatable object, whose section holding
the function is taken as it is, provided no relocation applies to it.

The checker decodes only from `read`, which returns bytes from one window:
the executable segment that holds the function (the function's section in
an object). The window is the whole segment, not the symbol's own extent,
because the routine may jump to local code beside it (a helper that the
compiler kept out of line), and every byte in it is one the loader maps, so
what is decoded there is what runs. A disassembler that wants a file gets
`path`: a temporary ELF file that holds the window's bytes, at the same
addresses, as code sections that start where the window's code sections
and the function start, and nothing else."""

import atexit
import os
import struct
import tempfile

PT_LOAD, PT_DYNAMIC = 1, 2
PF_X = 1
ET_REL, ET_DYN = 1, 3
SHT_PROGBITS, SHT_SYMTAB, SHT_STRTAB, SHT_RELA, SHT_NOBITS, SHT_REL, SHT_DYNSYM = 1, 2, 3, 4, 8, 9, 11
SHF_ALLOC, SHF_EXECINSTR, SHF_TLS = 0x2, 0x4, 0x400
DT_NULL, DT_HASH, DT_STRTAB, DT_SYMTAB, DT_STRSZ, DT_SYMENT = 0, 4, 5, 6, 10, 11
DT_GNU_HASH = 0x6ffffef5
DT_PLTRELSZ, DT_RELA, DT_RELASZ, DT_RELAENT, DT_REL, DT_RELSZ, DT_RELENT = 2, 7, 8, 9, 17, 18, 19
DT_PLTREL, DT_TEXTREL, DT_JMPREL, DT_FLAGS = 20, 22, 23, 30
DF_TEXTREL = 0x4
RELOCATION_TAGS = (DT_PLTRELSZ, DT_RELA, DT_RELASZ, DT_RELAENT, DT_REL, DT_RELSZ, DT_RELENT, DT_PLTREL, DT_TEXTREL,
                   DT_JMPREL, DT_FLAGS)
STT_FUNC, STT_GNU_IFUNC = 2, 10
STB_GLOBAL, STB_WEAK = 1, 2
STV_DEFAULT, STV_PROTECTED = 0, 3
SHN_UNDEF, SHN_LORESERVE = 0, 0xff00


class ElfError(Exception):
    pass


def load(path, symbol):
    """The Elf of the shared library, object or static archive at path, with
    entry set to the address of the function named symbol."""
    try:
        with open(path, 'rb') as f:
            raw = f.read()
    except OSError as e:
        raise ElfError('cannot read it: %s' % e.strerror)
    if raw.startswith(b'!<arch>\n'):
        name, member = archive_member(raw, symbol)
        try:
            return Elf(member, symbol)
        except ElfError as e:
            raise ElfError('member %s: %s' % (name, e))
    if raw.startswith(b'!<thin>\n'):
        raise ElfError('a thin archive, whose members are other files')
    return Elf(raw, symbol)


def archive_member(raw, symbol):
    """(name, bytes) of the member that the archive's symbol index names
    for symbol: the one the linker takes."""
    members = []
    index = None
    long_names = b''
    at = 8
    while at < len(raw):
        if at + 60 > len(raw) or raw[at + 58:at + 60] != b'`\n':
            raise ElfError('a damaged archive member header at offset %d' % at)
        name = raw[at:at + 16].rstrip(b' ')
        try:
            size = int(raw[at + 48:at + 58].decode('ascii').strip())
        except ValueError:
            raise ElfError('a member size that is not a number at offset %d' % at)
        data_at = at + 60
        if data_at + size > len(raw):
            raise ElfError('the member at offset %d runs past the end of the file' % at)
        data = raw[data_at:data_at + size]
        if name in (b'/', b'/SYM64/'):
            index = (8 if name == b'/SYM64/' else 4, data)
        elif name == b'//':
            long_names = data
        else:
            if name.startswith(b'/') and name[1:].isdigit():
                start = int(name[1:])
                end = long_names.find(b'/\n', start)
                if start >= len(long_names) or end < 0:
                    raise ElfError('a member name outside the long-name table')
                name = long_names[start:end]
            elif name.endswith(b'/'):
                name = name[:-1]
            members.append((at, name.decode('latin-1'), data))
        at = data_at + size + (size & 1)
    if index is None:
        raise ElfError('the archive has no symbol index, without which the linker takes no member')
    width, data = index
    fmt = '>I' if width == 4 else '>Q'
    if len(data) < width:
        raise ElfError('a damaged symbol index')
    (n,) = struct.unpack_from(fmt, data, 0)
    names_at = width * (n + 1)
    if names_at > len(data):
        raise ElfError('a damaged symbol index')
    names = data[names_at:].split(b'\0')
    for k in range(n):
        if k < len(names) and names[k] == symbol.encode():
            (offset,) = struct.unpack_from(fmt, data, width * (k + 1))
            for member_at, name, member in members:
                if member_at == offset:
                    return name, member
            raise ElfError('the symbol index names a member at offset %d, where none starts' % offset)
    raise ElfError('no member of the archive defines %s' % symbol)


class Elf:
    def __init__(self, raw, symbol):
        self.raw = raw
        if raw[:4] != b'\x7fELF' or len(raw) < 52:
            raise ElfError('not an ELF file')
        self.bits = {1: 32, 2: 64}.get(raw[4])
        self.big_endian = {1: False, 2: True}.get(raw[5])
        if self.bits is None or self.big_endian is None:
            raise ElfError('unknown ELF class or byte order')
        self.e = '>' if self.big_endian else '<'
        if self.bits == 64 and len(raw) < 64:
            raise ElfError('not an ELF file')
        (self.type, self.machine, _, _, phoff, shoff, self.flags, _, phentsize, phnum,
         shentsize, shnum, shstrndx) = self.unpack('HHIIIIIHHHHHH' if self.bits == 32 else 'HHIQQQIHHHHHH', 16)
        self.segments = []
        self.extents = []
        self.dynamic = None
        for k in range(phnum):
            if self.bits == 32:
                p_type, p_offset, p_vaddr, _, p_filesz, p_memsz, p_flags, _ = self.unpack(
                    'IIIIIIII', phoff + k * phentsize)
            else:
                p_type, p_flags, p_offset, p_vaddr, _, p_filesz, p_memsz, _ = self.unpack(
                    'IIQQQQQQ', phoff + k * phentsize)
            if p_type == PT_LOAD:
                if p_offset + p_filesz > len(raw) or p_filesz > p_memsz:
                    raise ElfError('a loadable segment at 0x%x that the file does not hold' % p_vaddr)
                self.segments.append((p_vaddr, p_offset, p_filesz, p_flags))
                self.extents.append((p_vaddr, p_memsz))
            elif p_type == PT_DYNAMIC:
                if self.dynamic is not None:
                    raise ElfError('more than one dynamic segment')
                self.dynamic = (p_vaddr, p_filesz)
        self.sections = self.section_headers(shoff, shentsize, shnum, shstrndx)
        self.symbol_name = symbol

        if self.type == ET_REL:
            self.entry, self.size, self.window, self.splits = self.object_function(symbol)
        elif self.dynamic is None:
            raise ElfError('no dynamic segment: the loader cannot find %s in it' % symbol)
        elif self.type != ET_DYN:
            raise ElfError('not a shared library (ELF type %d)' % self.type)
        else:
            self.entry, self.size, self.window, self.splits = self.dynamic_function(symbol)
        self.path = self.decoder_file()

    def unpack(self, fmt, offset):
        try:
            return struct.unpack_from(self.e + fmt, self.raw, offset)
        except struct.error:
            raise ElfError('a table at offset 0x%x runs past the end of the file' % offset)

    def section_headers(self, shoff, shentsize, shnum, shstrndx):
        """(name, type, flags, addr, offset, size, link, info, entsize) of
        every section header, or none when the file has no table."""
        if shoff == 0:
            return []
        fmt = 'IIIIIIIIII' if self.bits == 32 else 'IIQQQQIIQQ'
        if shnum == 0:
            # More sections than the header's field holds: the count is in
            # the first section header.
            shnum = self.unpack(fmt, shoff)[5]
        headers = [self.unpack(fmt, shoff + k * shentsize) for k in range(shnum)]
        names = headers[shstrndx] if 0 < shstrndx < shnum else None
        sections = []
        for name, sh_type, flags, addr, offset, size, link, info, _, entsize in headers:
            text = ''
            if names is not None:
                text = self.string(names[4], names[5], name)
            sections.append((text, sh_type, flags, addr, offset, size, link, info, entsize))
        return sections

    def string(self, offset, size, at):
        if at >= size or offset + size > len(self.raw):
            raise ElfError('a name outside its string table')
        end = self.raw.find(b'\0', offset + at, offset + size)
        if end < 0:
            raise ElfError('an unterminated name in a string table')
        return self.raw[offset + at:end].decode('latin-1')

    def symbol(self, offset):
        """(name index, value, size, type, binding, visibility, section index)."""
        if self.bits == 32:
            name, value, size, info, other, shndx = self.unpack('IIIBBH', offset)
        else:
            name, info, other, shndx, value, size = self.unpack('IBBHQQ', offset)
        return name, value, size, info & 0xF, info >> 4, other & 3, shndx

    # The loader's view.

    def offset(self, address, length=1):
        """The file offset of address..address+length in one PT_LOAD
        segment's file image."""
        for vaddr, offset, filesz, _ in self.segments:
            if vaddr <= address and address + length <= vaddr + filesz:
                return offset + address - vaddr
        raise ElfError('address 0x%x (%d bytes) is in no loadable segment\'s file image'
                       % (address, length))

    def check_relocations(self, symbol, tags, seg_vaddr, seg_filesz):
        """Refuses a library whose dynamic relocations change the segment
        that holds the function: the loader would run other bytes than the
        file's. Text relocations are refused as such, before their table."""
        if DT_TEXTREL in tags or tags.get(DT_FLAGS, 0) & DF_TEXTREL:
            raise ElfError('the library has text relocations: the loader changes the code it maps')
        rel, rela = (8, 12) if self.bits == 32 else (16, 24)
        tables = [(DT_REL, DT_RELSZ, tags.get(DT_RELENT, rel)), (DT_RELA, DT_RELASZ, tags.get(DT_RELAENT, rela)),
                  (DT_JMPREL, DT_PLTRELSZ, rela if tags.get(DT_PLTREL) == DT_RELA else rel)]
        for at, size, entsize in tables:
            if at not in tags or not tags.get(size):
                continue
            if entsize not in (rel, rela):
                raise ElfError('dynamic relocations of %d bytes' % entsize)
            start = self.offset(tags[at], tags[size])
            for k in range(tags[size] // entsize):
                (where,) = self.unpack('I' if self.bits == 32 else 'Q', start + k * entsize)
                if seg_vaddr <= where < seg_vaddr + seg_filesz:
                    raise ElfError('a dynamic relocation applies at 0x%x, in the segment that holds %s: the '
                                   'loader changes the code it maps' % (where, symbol))

    def dynamic_function(self, symbol):
        vaddr, filesz = self.dynamic
        start = self.offset(vaddr, filesz)
        width = 8 if self.bits == 32 else 16
        tags = {}
        for k in range(filesz // width):
            tag, value = self.unpack('iI' if self.bits == 32 else 'qQ', start + k * width)
            if tag == DT_NULL:
                break
            if tag in (DT_HASH, DT_STRTAB, DT_SYMTAB, DT_STRSZ, DT_SYMENT, DT_GNU_HASH) + RELOCATION_TAGS:
                if tag in tags:
                    raise ElfError('the dynamic table has tag %d twice' % tag)
                tags[tag] = value
        for tag, what in ((DT_SYMTAB, 'symbol table'), (DT_STRTAB, 'string table'), (DT_STRSZ, 'string table size')):
            if tag not in tags:
                raise ElfError('the dynamic table gives no %s' % what)
        entsize = 16 if self.bits == 32 else 24
        if tags.get(DT_SYMENT, entsize) != entsize:
            raise ElfError('dynamic symbols of %d bytes, not %d' % (tags[DT_SYMENT], entsize))
        count = self.symbol_count(tags)
        strtab = self.offset(tags[DT_STRTAB], tags[DT_STRSZ])
        symtab = self.offset(tags[DT_SYMTAB], count * entsize)
        found = []
        for k in range(count):
            name, value, size, sym_type, bind, visibility, shndx = self.symbol(symtab + k * entsize)
            if shndx != SHN_UNDEF and self.string(strtab, tags[DT_STRSZ], name) == symbol:
                found.append((value, size, sym_type, bind, visibility, shndx))
        if not found:
            raise ElfError('no dynamic symbol defines %s' % symbol)
        if len(found) > 1:
            raise ElfError('%d dynamic symbols define %s: which one a program gets depends on its '
                           'version' % (len(found), symbol))
        value, size, sym_type, bind, visibility, shndx = found[0]
        self.check_symbol(symbol, sym_type, bind, visibility, shndx, size)
        segment = None
        for seg in self.segments:
            seg_vaddr, _, seg_filesz, flags = seg
            if seg_vaddr <= value < seg_vaddr + seg_filesz:
                segment = seg
        if segment is None or not segment[3] & PF_X:
            raise ElfError('%s at 0x%x is in no executable segment' % (symbol, value))
        seg_vaddr, seg_offset, seg_filesz, _ = segment
        if value + size > seg_vaddr + seg_filesz:
            raise ElfError('%s at 0x%x runs %d bytes, past the end of its segment\'s file image'
                           % (symbol, value, size))
        # The loader maps whole pages, a later segment over an earlier one:
        # another segment in the function's pages could replace its bytes.
        page = 4096
        lo, hi = seg_vaddr - seg_vaddr % page, seg_vaddr + seg_filesz + -(seg_vaddr + seg_filesz) % page
        for other, (other_vaddr, memsz) in zip(self.segments, self.extents):
            if other is not segment and other_vaddr < hi and lo < other_vaddr + max(memsz, 1):
                raise ElfError('the segment at 0x%x shares a page with the one at 0x%x, which holds %s'
                               % (other_vaddr, seg_vaddr, symbol))
        self.check_relocations(symbol, tags, seg_vaddr, seg_filesz)
        window = (seg_vaddr, seg_offset, seg_filesz)
        self.check_sections(symbol, value, window, tags[DT_SYMTAB])
        splits = {value}
        for text, sh_type, flags, addr, _, sh_size, _, _, _ in self.sections:
            if flags & SHF_EXECINSTR and sh_type != SHT_NOBITS and seg_vaddr <= addr < seg_vaddr + seg_filesz:
                splits.add(addr)
        return value, size, window, splits

    def symbol_count(self, tags):
        """The number of dynamic symbols, as the hash table tells it."""
        if DT_GNU_HASH in tags:
            table = tags[DT_GNU_HASH]
            nbuckets, symoffset, bloom_size, _ = self.unpack('IIII', self.offset(table, 16))
            buckets = table + 16 + bloom_size * (self.bits // 8)
            last = 0
            if nbuckets:
                last = max(self.unpack('%dI' % nbuckets, self.offset(buckets, 4 * nbuckets)))
            if last == 0:
                return symoffset
            if last < symoffset:
                raise ElfError('a hash bucket below the first hashed symbol')
            # The chain of the last bucket runs to the last symbol: its
            # final entry has the low bit set.
            chains = buckets + 4 * nbuckets
            while True:
                (word,) = self.unpack('I', self.offset(chains + 4 * (last - symoffset), 4))
                if word & 1:
                    return last + 1
                last += 1
        if DT_HASH in tags:
            return self.unpack('II', self.offset(tags[DT_HASH], 8))[1]
        raise ElfError('the dynamic table has no hash table, so the loader finds no symbol in it')

    def check_symbol(self, symbol, sym_type, bind, visibility, shndx, size):
        if sym_type == STT_GNU_IFUNC:
            raise ElfError('%s is an indirect function, which the loader resolves at run time by '
                           'running code of the library' % symbol)
        if sym_type != STT_FUNC:
            raise ElfError('%s is a symbol of type %d, not a function' % (symbol, sym_type))
        if bind not in (STB_GLOBAL, STB_WEAK):
            raise ElfError('%s has binding %d, which no program can refer to' % (symbol, bind))
        if visibility not in (STV_DEFAULT, STV_PROTECTED):
            raise ElfError('%s is hidden from other modules' % symbol)
        if shndx >= SHN_LORESERVE:
            raise ElfError('%s is defined in special section 0x%x' % (symbol, shndx))
        if size == 0:
            raise ElfError('%s has no size' % symbol)

    def check_sections(self, symbol, value, window, dynsym):
        """Refuses section headers that tell of other bytes in the window or
        of another address of the function than the loader's view does."""
        seg_vaddr, seg_offset, seg_filesz = window
        for text, sh_type, flags, addr, offset, size, link, _, entsize in self.sections:
            if sh_type in (SHT_SYMTAB, SHT_DYNSYM) or flags & SHF_ALLOC and addr == dynsym:
                self.check_symbol_table(symbol, value, text, sh_type, offset, size, link, entsize)
            if not flags & (SHF_ALLOC | SHF_EXECINSTR) or size == 0:
                continue
            lo = max(addr, seg_vaddr)
            hi = min(addr + size, seg_vaddr + seg_filesz)
            if lo >= hi:
                continue
            if sh_type == SHT_NOBITS:
                if not flags & SHF_TLS:
                    raise ElfError('section %s says that 0x%x..0x%x holds no file bytes, while the '
                                   'loader maps them from the file there' % (text, lo, hi))
                continue
            if offset + size > len(self.raw):
                raise ElfError('section %s runs past the end of the file' % text)
            section_bytes = self.raw[offset + lo - addr:offset + hi - addr]
            loaded = self.raw[seg_offset + lo - seg_vaddr:seg_offset + hi - seg_vaddr]
            if section_bytes != loaded:
                first = next(k for k in range(hi - lo) if section_bytes[k] != loaded[k])
                raise ElfError('section %s and the loadable segment disagree over the bytes at 0x%x: '
                               'the section headers describe other code than the loader maps'
                               % (text, lo + first))

    def check_symbol_table(self, symbol, value, text, sh_type, offset, size, link, entsize):
        if sh_type not in (SHT_SYMTAB, SHT_DYNSYM):
            raise ElfError('section %s, at the dynamic symbol table\'s address, is of type %d, '
                           'not a symbol table' % (text, sh_type))
        if entsize != (16 if self.bits == 32 else 24) or link >= len(self.sections):
            raise ElfError('symbol table %s is damaged' % text)
        strtab = self.sections[link]
        for k in range(size // entsize):
            name, sym_value, _, _, _, _, shndx = self.symbol(offset + k * entsize)
            if shndx == SHN_UNDEF or self.string(strtab[4], strtab[5], name) != symbol:
                continue
            if sym_value != value:
                raise ElfError('symbol table %s puts %s at 0x%x, the dynamic table at 0x%x'
                               % (text, symbol, sym_value, value))

    # A relocatable object: an archive's member.

    def object_function(self, symbol):
        symtabs = [s for s in self.sections if s[1] == SHT_SYMTAB]
        if len(symtabs) != 1:
            raise ElfError('an object with %d symbol tables' % len(symtabs))
        text, _, _, _, offset, size, link, _, entsize = symtabs[0]
        if entsize != (16 if self.bits == 32 else 24) or link >= len(self.sections):
            raise ElfError('symbol table %s is damaged' % text)
        strtab = self.sections[link]
        found = []
        for k in range(size // entsize):
            name, value, sym_size, sym_type, bind, visibility, shndx = self.symbol(offset + k * entsize)
            if shndx != SHN_UNDEF and bind != 0 and self.string(strtab[4], strtab[5], name) == symbol:
                found.append((value, sym_size, sym_type, bind, visibility, shndx))
        if len(found) != 1:
            raise ElfError('%d global symbols define %s' % (len(found), symbol))
        value, sym_size, sym_type, bind, visibility, shndx = found[0]
        self.check_symbol(symbol, sym_type, bind, visibility, shndx, sym_size)
        if shndx >= len(self.sections):
            raise ElfError('%s is in section %d, which does not exist' % (symbol, shndx))
        sec_name, sh_type, flags, _, sec_offset, sec_size, _, _, _ = self.sections[shndx]
        if sh_type != SHT_PROGBITS or not flags & SHF_EXECINSTR or not flags & SHF_ALLOC:
            raise ElfError('%s is in section %s, which is not loaded code' % (symbol, sec_name))
        if sec_offset + sec_size > len(self.raw):
            raise ElfError('section %s runs past the end of the file' % sec_name)
        if value + sym_size > sec_size:
            raise ElfError('%s at 0x%x runs %d bytes, past the end of its section %s'
                           % (symbol, value, sym_size, sec_name))
        # The linker fills in a relocated field: the bytes in the object are
        # not the bytes that run, so any relocation in the section is refused.
        for text, rel_type, _, _, rel_offset, rel_size, rel_link, info, rel_entsize in self.sections:
            if rel_type in (SHT_REL, SHT_RELA) and info == shndx and rel_size:
                if not rel_entsize:
                    raise ElfError('relocation section %s is damaged' % text)
                r_offset, r_info = self.unpack('II' if self.bits == 32 else 'QQ', rel_offset)
                r_type = r_info & 0xFF if self.bits == 32 else r_info & 0xFFFFFFFF
                raise ElfError('%s relocates %s: a relocation of type %d at 0x%x (and %d in all) is '
                               'filled in only by the linker' % (text, sec_name, r_type, r_offset,
                                                                 rel_size // rel_entsize))
        # The section is laid out at address 0, as a disassembler of the
        # object shows it.
        return value, sym_size, (0, sec_offset, sec_size), {0, value}

    # What the decoders read.

    def read(self, address, length, partial=False):
        """The length bytes the loader maps at address, from the window.
        With partial, a read that starts in the window returns what the
        window holds of it (a decoder of variable-length instructions reads
        ahead of an instruction's end)."""
        vaddr, offset, filesz = self.window
        end = address + length
        if partial and vaddr <= address < vaddr + filesz:
            end = min(end, vaddr + filesz)
        if not (vaddr <= address and address < end <= vaddr + filesz):
            raise ElfError('address 0x%x (%d bytes) is outside the code segment of the function' % (address, length))
        start = offset + address - vaddr
        return self.raw[start:start + end - address]

    def executable(self, address, length=1):
        """True when address..address+length lies in the window."""
        vaddr, _, filesz = self.window
        return vaddr <= address and address + length <= vaddr + filesz

    def decoder_file(self):
        """Writes the temporary file for a disassembler: an ELF header, the
        window's bytes as one code section for each stretch between the
        addresses in splits, and a symbol at the start of each (a
        disassembler names branch targets after them); no program headers."""
        vaddr, offset, filesz = self.window
        code = self.raw[offset:offset + filesz]
        points = sorted(p for p in self.splits if vaddr <= p < vaddr + filesz) + [vaddr + filesz]
        if points[0] != vaddr:
            points.insert(0, vaddr)
        stretches = list(zip(points, points[1:]))
        e = self.e
        wide = self.bits == 64
        header_size, sh_size, sym_size = (64, 64, 24) if wide else (52, 40, 16)
        names = b'\0.shstrtab\0.strtab\0.symtab\0.text\0'
        strings = b'\0' + b''.join(b'%s\0' % (self.symbol_name.encode() if lo == self.entry else
                                               b'code_%x' % lo) for lo, _ in stretches)
        symbols = bytes(sym_size)
        name_at = 1
        for k, (lo, hi) in enumerate(stretches):
            shndx = 4 + k
            if wide:
                symbols += struct.pack(e + 'IBBHQQ', name_at, STT_FUNC, 0, shndx, lo, hi - lo)
            else:
                symbols += struct.pack(e + 'IIIBBH', name_at, lo, hi - lo, STT_FUNC, 0, shndx)
            name_at = strings.index(b'\0', name_at) + 1
        names_at = header_size
        strings_at = names_at + len(names)
        symbols_at = strings_at + len(strings)
        symbols_at += -symbols_at % 8
        code_at = symbols_at + len(symbols)
        code_at += -code_at % 4096
        shoff = code_at + len(code)
        shoff += -shoff % 8
        sections = [(0, 0, 0, 0, 0, 0, 0, 0, 0), (1, SHT_STRTAB, 0, 0, names_at, len(names), 0, 0, 0),
                    (11, SHT_STRTAB, 0, 0, strings_at, len(strings), 0, 0, 0),
                    (19, SHT_SYMTAB, 0, 0, symbols_at, len(symbols), 2, len(stretches) + 1, sym_size)]
        for lo, hi in stretches:
            sections.append((27, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, lo, code_at + lo - vaddr, hi - lo, 0, 0, 0))
        if wide:
            header = struct.pack(e + '16sHHIQQQIHHHHHH', self.raw[:16], ET_DYN, self.machine, 1, 0, 0, shoff,
                                 self.flags, header_size, 0, 0, sh_size, len(sections), 1)
            table = b''.join(struct.pack(e + 'IIQQQQIIQQ', n, t, f, a, o, s, link, info, 1, es)
                             for n, t, f, a, o, s, link, info, es in sections)
        else:
            header = struct.pack(e + '16sHHIIIIIHHHHHH', self.raw[:16], ET_DYN, self.machine, 1, 0, 0, shoff,
                                 self.flags, header_size, 0, 0, sh_size, len(sections), 1)
            table = b''.join(struct.pack(e + 'IIIIIIIIII', n, t, f, a, o, s, link, info, 1, es)
                             for n, t, f, a, o, s, link, info, es in sections)
        image = bytearray(shoff + len(table))
        image[0:header_size] = header
        image[names_at:names_at + len(names)] = names
        image[strings_at:strings_at + len(strings)] = strings
        image[symbols_at:symbols_at + len(symbols)] = symbols
        image[code_at:code_at + len(code)] = code
        image[shoff:] = table
        fd, path = tempfile.mkstemp(prefix='prove-', suffix='.elf')
        atexit.register(os.unlink, path)
        with os.fdopen(fd, 'wb') as f:
            f.write(image)
        return path
