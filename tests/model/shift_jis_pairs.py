#!/usr/bin/env python3
"""The program's own Shift_JIS pairs against an independent codec table.

shift_jis_pairs.py TEXT_ENCODING_CPP MESSAGES_HPP

Every {unit, bytes} pair of SHIFT_JIS in platform/text_encoding.cpp must be
what Python's cp932 codec (code page 932) gives for that character, the
table must hold each character once, and every character beyond ASCII of
the catalogue's Japanese texts (convert/messages.hpp, its u"..." strings)
must be in it. Ends with an "N passed, N failed" line.
"""

import re
import sys


def main():
    source, catalogue = sys.argv[1:3]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"constexpr ShiftJis SHIFT_JIS\[\] = \{(.*?)\n\};", text, re.S)
    if not table:
        print("no SHIFT_JIS table in %s" % source)
        print("0 passed, 1 failed")
        return 1
    pairs = [(int(unit, 16), int(code, 16))
             for unit, code in re.findall(r"\{0x([0-9A-Fa-f]{4}), 0x([0-9A-Fa-f]{4})\}", table.group(1))]
    passed = failed = 0
    for unit, code in pairs:
        expected = int.from_bytes(chr(unit).encode("cp932"), "big")
        if code == expected:
            passed += 1
        else:
            print("FAIL U+%04X %s: the table has %04X, cp932 %04X" % (unit, chr(unit), code, expected))
            failed += 1
    units = [unit for unit, _ in pairs]
    if len(set(units)) != len(units):
        print("FAIL the table holds a character twice")
        failed += 1
    with open(catalogue, encoding="utf-8") as f:
        japanese = "".join(re.findall(r'u"((?:[^"\\]|\\.)*)"', f.read()))
    missing = sorted({c for c in japanese if ord(c) >= 0x80} - {chr(unit) for unit in units})
    if missing:
        print("FAIL characters of the catalogue the table lacks: %s" % "".join(missing))
        failed += 1
    print("Shift_JIS pairs: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
