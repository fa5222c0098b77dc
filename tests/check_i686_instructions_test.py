#!/usr/bin/env python3
"""What check_i686_instructions.py makes of a linker map: which function
each address lies in, and which bytes among the code are data (mingw
places the exception tables and constructor lists in .text)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_i686_instructions import code_names, in_data  # noqa: E402

# As GNU ld writes a PE map: an input section on one line or, when its name
# is long, on two; function symbols below their section.
MAP = """\
.text           0x00401000    0x39800
 *(.text)
 .text          0x00401000      0x200 main.cpp.obj
                0x00401010                main
 .text$_Z15copy_lines_sse2Pc
                0x00405c00       0x80 code_lines.cpp.obj
 *(.ctors)
 .ctors         0x00439e94        0x4 eh_alloc.o
                0x00439eac        0x4 LONG 0x0
 *(.gcc_except_table)
 .gcc_except_table
                0x00439f30      0x154 run_conversion.cpp.obj
 .gcc_except_table
                0x0043a084       0x40 console_output.cpp.obj
"""


class MapReading(unittest.TestCase):
    def test_functions_and_code_sections_are_named(self):
        starts, names, _ = code_names(MAP)
        self.assertIn(0x00401010, starts)
        self.assertEqual(names[starts.index(0x00401010)], "main")
        self.assertTrue(names[starts.index(0x00405c00)].startswith("copy_lines_sse2"))

    def test_exception_tables_and_constructor_lists_are_data(self):
        _, _, data = code_names(MAP)
        for address in (0x00439e94, 0x00439f30, 0x00439fd5, 0x0043a083, 0x0043a084, 0x0043a0c3):
            self.assertTrue(in_data(data, address), hex(address))

    def test_code_and_the_bytes_beside_the_data_are_not(self):
        _, _, data = code_names(MAP)
        for address in (0x00401010, 0x00405c25, 0x00439e98, 0x00439f2f, 0x0043a0c4):
            self.assertFalse(in_data(data, address), hex(address))


if __name__ == "__main__":
    unittest.main()
