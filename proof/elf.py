"""Just enough of ELF to find a function and read the bytes at an address:
the header, the section headers, the symbol tables and the loadable
segments, for either class and either byte order."""

import struct


class ElfError(Exception):
    pass


class Elf:
    def __init__(self, path):
        self.path = path
        try:
            with open(path, 'rb') as f:
                self.raw = f.read()
        except OSError as e:
            raise ElfError('cannot read %s: %s' % (path, e.strerror))
        raw = self.raw
        if raw[:4] != b'\x7fELF' or len(raw) < 52:
            raise ElfError('%s is not an ELF file' % path)
        self.bits = {1: 32, 2: 64}.get(raw[4])
        self.big_endian = {1: False, 2: True}.get(raw[5])
        if self.bits is None or self.big_endian is None:
            raise ElfError('%s: unknown ELF class or byte order' % path)
        self.e = '>' if self.big_endian else '<'
        if self.bits == 32:
            (self.type, self.machine, _, _, phoff, shoff, self.flags, _, phentsize, phnum,
             shentsize, shnum, _) = struct.unpack_from(self.e + 'HHIIIIIHHHHHH', raw, 16)
        else:
            (self.type, self.machine, _, _, phoff, shoff, self.flags, _, phentsize, phnum,
             shentsize, shnum, _) = struct.unpack_from(self.e + 'HHIQQQIHHHHHH', raw, 16)
        self.segments = []
        for k in range(phnum):
            off = phoff + k * phentsize
            if self.bits == 32:
                p_type, p_offset, p_vaddr, _, p_filesz, _, p_flags, _ = struct.unpack_from(
                    self.e + 'IIIIIIII', raw, off)
            else:
                p_type, p_flags, p_offset, p_vaddr, _, p_filesz, _, _ = struct.unpack_from(
                    self.e + 'IIQQQQQQ', raw, off)
            if p_type == 1:  # PT_LOAD
                self.segments.append((p_vaddr, p_offset, p_filesz, p_flags))
        self.sections = []
        for k in range(shnum):
            off = shoff + k * shentsize
            if self.bits == 32:
                name, sh_type, flags, addr, offset, size, link, _, _, entsize = struct.unpack_from(
                    self.e + 'IIIIIIIIII', raw, off)
            else:
                name, sh_type, flags, addr, offset, size, link, _, _, entsize = struct.unpack_from(
                    self.e + 'IIQQQQIIQQ', raw, off)
            self.sections.append((sh_type, flags, addr, offset, size, link, entsize))

    def symbols(self):
        """(name, value, size, type, section index) of .symtab and .dynsym."""
        for sh_type, _, _, offset, size, link, entsize in self.sections:
            if sh_type not in (2, 11) or not entsize:  # SHT_SYMTAB, SHT_DYNSYM
                continue
            strtab = self.sections[link]
            for k in range(size // entsize):
                off = offset + k * entsize
                if self.bits == 32:
                    name, value, sym_size, info, _, shndx = struct.unpack_from(self.e + 'IIIBBH', self.raw, off)
                else:
                    name, info, _, shndx, value, sym_size = struct.unpack_from(self.e + 'IBBHQQ', self.raw, off)
                start = strtab[3] + name
                end = self.raw.index(b'\0', start)
                yield self.raw[start:end].decode('latin-1'), value, sym_size, info & 0xF, shndx

    def function(self, wanted):
        """The address of the defined function named wanted."""
        for name, value, _, sym_type, shndx in self.symbols():
            if name == wanted and sym_type == 2 and shndx != 0:  # STT_FUNC, defined
                return value
        raise ElfError('no defined function %s' % wanted)

    def executable(self, address, length=1):
        """True when address..address+length lies in an executable segment."""
        for vaddr, _, filesz, flags in self.segments:
            if flags & 1 and vaddr <= address and address + length <= vaddr + filesz:
                return True
        return False

    def read(self, address, length):
        """The bytes the file maps at address, from an executable segment."""
        for vaddr, offset, filesz, flags in self.segments:
            if flags & 1 and vaddr <= address and address + length <= vaddr + filesz:
                start = offset + address - vaddr
                return self.raw[start:start + length]
        raise ElfError('address 0x%x is in no executable segment' % address)
