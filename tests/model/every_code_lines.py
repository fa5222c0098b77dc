#!/usr/bin/env python3
"""An independent model of the converter's value lines, in exact arithmetic.

Every IEEE 754 operation of the codec is computed with fractions and rounded
to nearest-even to binary64 or binary32 exactly where the codec rounds, and
each value is written with six significant digits, halves away from zero,
in the general style with an exponent of at least three digits. Nothing here
comes from the C++ program.

  every_code_lines.py --write FILE   writes the line of every code, -32768 to
                                     32767 in order, each ending in CR LF
  every_code_lines.py --check FILE   exits 0 when FILE holds exactly those
                                     lines; otherwise names the first code
                                     that differs and exits 1
"""
import sys
from fractions import Fraction

DOUBLE = (53, -1022)  # significand bits, least normal exponent
SINGLE = (24, -126)


def round_binary(x, fmt):
    """x rounded to the nearest value of the format, ties to even."""
    bits, least_exponent = fmt
    if x == 0:
        return Fraction(0)
    magnitude = abs(x)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    if Fraction(2) ** exponent > magnitude:
        exponent -= 1
    exponent = max(exponent, least_exponent)
    unit = Fraction(2) ** (exponent - bits + 1)
    scaled = magnitude / unit
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return (whole * unit) if x > 0 else -(whole * unit)


def d(x):
    return round_binary(x, DOUBLE)


def s(x):
    return round_binary(x, SINGLE)


RANGE_MIN = s(Fraction("-0.080224"))
RANGE_MAX = s(Fraction("2.61287"))
RANGE_SPAN = d(RANGE_MAX - RANGE_MIN)
CODE_SCALE = Fraction(32767)
ONE_CODE = 13143


def encode(value):
    scaled = d(d(d(value - RANGE_MIN) * CODE_SCALE) / RANGE_SPAN)
    return int(scaled)  # toward zero


ZERO_CODE = encode(Fraction(0))


def decode(code):
    if code == ZERO_CODE:
        return Fraction(0)
    if code == ONE_CODE:
        return Fraction(1)
    q = s(d(Fraction(code) / CODE_SCALE))
    return s(d(d(q * RANGE_SPAN) + RANGE_MIN))


def six_digits(value):
    """The text of a value: six significant digits, general style."""
    if value == 0:
        return "0"
    sign = "-" if value < 0 else ""
    magnitude = abs(value)
    exponent = 0
    while Fraction(10) ** exponent > magnitude:
        exponent -= 1
    while Fraction(10) ** (exponent + 1) <= magnitude:
        exponent += 1
    scaled = magnitude / Fraction(10) ** (exponent - 5)
    digits = scaled.numerator // scaled.denominator
    if scaled - digits >= Fraction(1, 2):  # halves away from zero
        digits += 1
    if digits == 1000000:
        digits, exponent = 100000, exponent + 1
    text = str(digits)
    if exponent < -4 or exponent >= 6:
        mantissa = (text[0] + "." + text[1:]).rstrip("0").rstrip(".")
        return "%s%se%s%03d" % (sign, mantissa, "-" if exponent < 0 else "+", abs(exponent))
    fraction_digits = 5 - exponent
    if fraction_digits >= 6:
        whole, fraction = "0", "0" * (fraction_digits - 6) + text
    else:
        whole, fraction = text[: 6 - fraction_digits], text[6 - fraction_digits :]
    fraction = fraction.rstrip("0")
    return sign + whole + ("." + fraction if fraction else "")


def self_check():
    """The figures the codec and the rendering are known by."""
    assert float(RANGE_MIN) == -0.08022399991750717
    assert float(RANGE_MAX) == 2.61286997795105
    assert float(RANGE_SPAN) == 2.693093977868557
    assert ZERO_CODE == 976 and encode(Fraction(1)) == ONE_CODE
    assert encode(Fraction(27, 10)) == 33827
    known = {-32768: "-2.7734", -32720: "-2.76945", -1: "-0.0803062", 0: "-0.080224", 975: "-8.95137e-005",
             976: "0", 977: "7.48647e-005", 13142: "0.999907", 13143: "1", 13144: "1.00007",
             32766: "2.61279", 32767: "2.61287"}
    for code, text in known.items():
        assert six_digits(decode(code)) == text, (code, six_digits(decode(code)), text)
    for value, text in [("1", "1"), ("0.5", "0.5"), ("0.0001", "0.0001"), ("0.00001", "1e-005"),
                        ("0.000123456789", "0.000123457"), ("100000", "100000"), ("1000000", "1e+006"),
                        ("123456789", "1.23457e+008"), ("9.999996", "10"), ("999999.6", "1e+006")]:
        assert six_digits(Fraction(value)) == text, (value, six_digits(Fraction(value)))


def every_line():
    return [six_digits(decode(code)) + "\r\n" for code in range(-32768, 32768)]


def main(argv):
    if len(argv) != 3 or argv[1] not in ("--write", "--check"):
        print(__doc__, file=sys.stderr)
        return 2
    self_check()
    lines = every_line()
    if argv[1] == "--write":
        with open(argv[2], "wb") as out:
            out.write("".join(lines).encode("ascii"))
        return 0
    with open(argv[2], "rb") as given:
        got = given.read().decode("ascii", errors="replace").split("\n")
    got = [line + "\n" for line in got[:-1]] + ([got[-1]] if got[-1] else [])
    for i, line in enumerate(lines):
        if i >= len(got) or got[i] != line:
            print("code %d: the model gives %r, %s holds %r"
                  % (i - 32768, line, argv[2], got[i] if i < len(got) else "nothing"))
            return 1
    if len(got) != len(lines):
        print("%s holds %d lines, not %d" % (argv[2], len(got), len(lines)))
        return 1
    print("all %d code lines agree with the model" % len(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
