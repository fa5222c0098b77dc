// Value text of a single-precision value, fast: the text write_value_text
// gives for the value widened to double, byte for byte, for every float.
//
// Magnitudes from 0.0001 up to 10 (every nonzero codec value but the two
// beside zero) take a short road: one multiplication by a power of ten to
// six integer digits, then one addition of a half. A float has at most 24
// significant bits, so the exact scaled value is either exactly halfway
// between two integers or at least 3e-14 of itself away from halfway, and
// neither rounding (each below 2^-52 of the result) can carry it across or
// land it on a halfway point or an integer: the digits are rounded exactly
// as from the exact decimal value, ties away from zero. Every other value,
// and one that rounds up to 10, goes to write_value_text.
//
// On 32-bit x86 the two operations run on the x87 unit with double's 53-bit
// precision, which the codec sets while the program starts
// (codec/double_arithmetic.hpp), so each rounds as binary64 does and the
// bounds above hold; nothing here narrows to float, so no value's width
// depends on whether it stays in a register.
#pragma once

#include <cstddef>

// Room `out` must have for write_float_value_text: more than the longest
// text, because the short road stores whole 8-byte groups.
inline constexpr std::size_t FLOAT_TEXT_ROOM = 16;

// Writes the same text as write_value_text(static_cast<double>(value), out)
// to `out` (room for FLOAT_TEXT_ROOM bytes; those after the text are
// scratch) and returns its length. Never allocates, never fails.
std::size_t write_float_value_text(float value, char* out);
