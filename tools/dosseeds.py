#!/usr/bin/env python3
"""Writes the seeds of the fuzz target of vktrun's DOS and BIOS services
(tests/fuzz/fuzz_dos.cpp) into DIR: one input per service the emulator has
or may have, and per way out of the sandbox root that a file name may try.

An input is one byte (the number of calls less one), four calls of 23 bytes
(the interrupt: 0 for 21h, 1 for 10h, 2 for 16h; then the words flags, AX,
BX, CX, DX, SI, DI, BP, SP, DS, ES), then the memory from offset 200h."""
import os
import struct
import sys

out = sys.argv[1]
INTERRUPTS = {0x21: 0, 0x10: 1, 0x16: 2}
REGISTERS = ["flags", "ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "ds", "es"]
MEMORY = 0x200   # where the memory begins
BUFFER = 0x300   # a place in it for data read
FIRST_FILE = 5   # the handle a first open returns


def call(interrupt, **regs):
    values = {"flags": 0x0002, "sp": 0xFFFE, "ds": 0x1000, "es": 0x1000, "dx": MEMORY}
    values.update(regs)
    return bytes([INTERRUPTS[interrupt]]) + struct.pack("<11H", *(values.get(r, 0) for r in REGISTERS))


def dos(ah, al=0, **regs):
    return call(0x21, ax=ah << 8 | al, **regs)


def write(name, calls, memory=b""):
    assert 1 <= len(calls) <= 4
    data = bytes([len(calls) - 1]) + b"".join(calls) + bytes(23 * (4 - len(calls))) + memory
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def name(text):
    """A file name at 200h, then room before the buffer at 300h."""
    return text.encode("latin-1") + b"\0" + bytes(BUFFER - MEMORY - len(text) - 1) + b"written by the program\r\n$"


h = FIRST_FILE
write("putchar", [dos(0x02, dx=ord("A"))])
write("print", [dos(0x09)], b"Hello, world\r\n$")
write("print_unended", [dos(0x09)], b"no dollar sign")
write("vectors", [dos(0x25, 0x23, dx=0x1234), dos(0x35, 0x23)])
write("exit", [dos(0x4C, 7)])
write("unknown", [dos(0x99)])
write("console", [dos(0x3F, bx=0, cx=10, dx=BUFFER), dos(0x40, bx=1, cx=5), dos(0x40, bx=2, cx=5)],
      b"out\r\n")
write("bad_handle", [dos(0x3E, bx=19), dos(0x40, bx=20, cx=1), dos(0x3F, bx=0xFFFF, cx=1)])
write("buffer_outside", [dos(0x40, bx=1, cx=0x100, dx=0xCF80), dos(0x40, bx=1, cx=2, ds=0x0FFF, dx=0)])
write("read_file", [dos(0x3D, 0), dos(0x3F, bx=h, cx=100, dx=BUFFER), dos(0x42, 2, bx=h), dos(0x3E, bx=h)],
      name("FILE.TXT"))
write("read_across_guard", [dos(0x3D, 0), dos(0x3F, bx=h, cx=0xFFFF, dx=BUFFER)], name("sub\\inner.dat"))
write("create_write", [dos(0x3C), dos(0x40, bx=h, cx=24, dx=BUFFER), dos(0x42, 0, bx=h, dx=4),
                       dos(0x40, bx=h, cx=0, dx=BUFFER)], name("NEW.DAT"))
write("seek_before_start", [dos(0x3D, 2), dos(0x42, 1, bx=h, cx=0xFFFF, dx=0xFFF0)], name("FILE.TXT"))
write("open_devices", [dos(0x3D, 1), dos(0x40, bx=h, cx=24, dx=BUFFER)], name("CON"))
write("open_nul", [dos(0x3D, 2), dos(0x40, bx=h, cx=24, dx=BUFFER)], name("sub\\nul.txt"))
write("delete", [dos(0x41), dos(0x41, dx=MEMORY + 9)], name("FILE.TXT") [:9] + b"SELF.LNK\0")
write("long_name", [dos(0x3C)], name("A" * 200))
write("dotted", [dos(0x3D, 0)], name("sub/../file.txt"))
# Ways out of the root, each followed by a write: a link to the canary
# beside the root, a link to a name that does not exist there, a link to
# the parent directory, "..", a drive, the root of the drive.
for i, target in enumerate(["OUT.TXT", "NEW.TXT", "UP\\CANARY", "..\\CANARY", "..\\FRESH", "C:CANARY",
                            "\\TMP\\FRESH"]):
    write(f"escape{i}", [dos(0x3C), dos(0x40, bx=h, cx=24, dx=BUFFER), dos(0x3D, 2), dos(0x41)], name(target))
write("escape_delete", [dos(0x41)], name("OUT.TXT"))
# The BIOS: video (teletype output, the mode, the cursor) and keyboard.
write("video", [call(0x10, ax=0x0E41, bx=0x0007), call(0x10, ax=0x0F00), call(0x10, ax=0x0200, dx=0x0101),
                call(0x10, ax=0x0300)])
write("keyboard", [call(0x16, ax=0x0000), call(0x16, ax=0x0100), call(0x16, ax=0x0200)])
