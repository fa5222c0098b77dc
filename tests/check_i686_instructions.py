#!/usr/bin/env python3
"""Fails unless a 32-bit Windows program runs on any i686 (Pentium Pro and
later) without MMX or SSE.

check_i686_instructions.py OBJDUMP EXE MAP ALLOWED

Disassembles EXE (stripped or not) with OBJDUMP and lists every instruction
that such a processor lacks: any use of an MMX, SSE or AVX register (MMX,
3DNow!, SSE of any level, AVX), SSE3's fisttp, the prefetches,
non-temporal stores, fences, cache-line flushes, the MXCSR and FXSR
instructions, and the later integer instructions (popcnt, lzcnt, movbe,
crc32, rdrand, rdseed). tzcnt is not among them: GCC writes it (rep bsf)
only where the count is of a nonzero value, and a processor without BMI
runs it as bsf, with the same result.

MAP is the linker's map of EXE, which names the function (or the section of
a function without a public name) each instruction lies in, and shows the
data that the linker places among the code (mingw puts the exception
tables, .gcc_except_table, and the constructor lists into .text): those
bytes are never run, and are not read as instructions. Each function
named in ALLOWED ("NAME  # why", one a line) is reached only after a CPUID
check has found what it uses; instructions there are listed, not failed.
Exit status 0 when nothing else needs more than i686, 1 when something
does or the program could not be read.
"""

import bisect
import re
import subprocess
import sys

REGISTER = re.compile(r"%[xyz]?mm\d")
MNEMONIC = re.compile(r"(emms|femms|fisttp[sl]?|prefetch\w*|movnt\w*|maskmov\w*|[lsm]fence|clflush\w*|clwb|"
                      r"ldmxcsr|stmxcsr|fxsave|fxrstor|popcnt[wl]?|lzcnt[wl]?|movbe[wl]?|crc32[bwl]?|"
                      r"rdrand|rdseed)$")
INSTRUCTION = re.compile(r"^ *([0-9a-f]+):\t(.*)$")
SECTION = re.compile(r"^ (\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$")
PLACED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
SYMBOL = re.compile(r"^\s+0x([0-9a-f]+)\s+(\S.*)$")


def demangled(name):
    if not name.startswith("_Z"):
        return name
    result = subprocess.run(["c++filt", name], capture_output=True, text=True)
    return result.stdout.strip() or name


def is_code_section(name):
    return name.startswith(".text") or name in (".init", ".fini")


def code_names(map_text):
    """(starts, names, data): the sorted start addresses of the functions and
    code sections in the map, the name of what starts at each, and the
    sorted (start, end) ranges of the input sections that hold data."""
    places = {}
    data = []
    pending = None

    def place(name, start, size):
        if is_code_section(name):
            places[start] = name
        elif size > 0:
            data.append((start, start + size))

    for line in map_text.splitlines():
        section = SECTION.match(line)
        if section:
            pending = section.group(1)
            if section.group(2):
                place(pending, int(section.group(2), 16), int(section.group(3), 16))
                pending = None
            continue
        placed = PLACED.match(line)
        if pending and placed:
            place(pending, int(placed.group(1), 16), int(placed.group(2), 16))
            pending = None
            continue
        pending = None
        symbol = SYMBOL.match(line)
        if symbol:
            places[int(symbol.group(1), 16)] = symbol.group(2).strip()
    starts = sorted(places)
    names = []
    for start in starts:
        name = places[start]
        if name.startswith(".text$"):
            name = demangled(name[len(".text$"):])
        names.append(name)
    return starts, names, sorted(data)


def in_data(data, address):
    """Whether `address` lies in one of the sorted (start, end) ranges."""
    at = bisect.bisect_right(data, (address, float("inf"))) - 1
    return at >= 0 and data[at][0] <= address < data[at][1]


def main(argv):
    if len(argv) != 5:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    objdump, exe, map_file, allowed_file = argv[1:]
    with open(map_file, encoding="utf-8", errors="replace") as f:
        starts, names, data = code_names(f.read())
    with open(allowed_file, encoding="utf-8") as f:
        allowed = {line.split("#")[0].strip() for line in f if line.split("#")[0].strip()}
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", exe], capture_output=True, text=True)
    if listing.returncode != 0:
        print("cannot disassemble %s: %s" % (exe, listing.stderr.strip()), file=sys.stderr)
        return 1
    count = 0
    beyond = []
    guarded = {}
    for line in listing.stdout.splitlines():
        found = INSTRUCTION.match(line)
        if not found:
            continue
        count += 1
        instruction = found.group(2).strip()
        mnemonic = instruction.split()[0] if instruction else ""
        if not (REGISTER.search(instruction) or MNEMONIC.match(mnemonic)):
            continue
        address = int(found.group(1), 16)
        if in_data(data, address):
            continue
        at = bisect.bisect_right(starts, address) - 1
        function = names[at] if at >= 0 else "?"
        if function in allowed:
            guarded.setdefault(function, []).append(instruction)
        else:
            beyond.append("  %08x  %-40s in %s" % (address, instruction, function))
    if count == 0:
        print("no instructions found in %s" % exe, file=sys.stderr)
        return 1
    for function, instructions in sorted(guarded.items()):
        print("after a CPUID check: %s: %s" % (function, ", ".join(sorted(set(i.split()[0] for i in instructions)))))
    if beyond:
        print("%s holds %d instructions that an i686 without MMX and SSE lacks:" % (exe, len(beyond)))
        print("\n".join(beyond[:60]))
        return 1
    print("%s: all %d instructions run on an i686 without MMX or SSE, but in the %d functions above"
          % (exe, count, len(guarded)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
