# SPDX-License-Identifier: MIT
"""What the checker needs of an instruction set and its calling convention.
Each one it models (ppc32.Arch, x86_64.Arch) derives from Arch and gives
every attribute and method below; the rest of the checker (prove.py,
executor.py, invariants.py) uses an arch through these names alone.
"""


class Arch:
    # The instruction set's name, printed in the first line of a proof.
    name = None
    # The ELF header's e_machine that the instruction set goes by.
    machine = None
    # The width of an address, and so of data and count: the ELF class's
    # 32 or 64 bits too.
    addr_bits = None
    # The register that holds the stack pointer: the frame, the red zone
    # and the invariant's stack-pointer fact are reckoned from it.
    stack_pointer = None
    # The registers and the single-bit flags whose relations the loop
    # invariants may state; each must hold a value in every state at a
    # loop head, and the flags a Boolean.
    template_registers = ()
    template_flags = ()
    # The words of the caller's frame that the ABI gives to the routine, as
    # (offset from the stack pointer at entry, bytes): 32-bit PowerPC's LR
    # save word. The routine may store there and read back what it stored.
    callee_words = ()

    def __init__(self, elf):
        self.elf = elf
        self.cache = {}

    def insn(self, address):
        """The instruction at address, decoded once."""
        if address not in self.cache:
            self.cache[address] = self.decode(address)
        return self.cache[address]

    def decode(self, address):
        """The executor.Insn of the instruction at address, read from
        self.elf; CannotModel when it is none that the model covers."""
        raise NotImplementedError

    def entry_state(self, state):
        """Sets every register and flag of state to its value at the call,
        with the arguments from state.ctx (data, count, start) where the ABI
        puts them, fresh unknowns elsewhere (constants in a concrete run),
        and returns those values by register name, as ctx.entry."""
        raise NotImplementedError

    def fresh_state(self, state, tag):
        """Sets every register and flag of state to a fresh unknown whose
        name carries tag, for the state at a loop head."""
        raise NotImplementedError

    def result(self, state):
        """The 32-bit value that state returns, from the ABI's result
        register."""
        raise NotImplementedError

    def preserved(self):
        """The registers that the ABI says a call keeps."""
        raise NotImplementedError

    def on_return(self, state):
        """Adds to state, a path that has just returned, the obligations the
        ABI puts on a return: back to the caller's return address, and the
        preserved registers as they were at entry."""
        raise NotImplementedError
