// Value text: the general style with six significant digits, as written on
// every value line of dat.txt.
//
// The magnitude is rounded to six significant digits from the exact decimal
// value of the double, ties away from zero. Exponent notation is used when the
// rounded value's decimal exponent E is below -4 or at least 6, with a sign
// and at least three exponent digits ("1e-005", "1.23457e+008"); otherwise
// fixed notation. Trailing fraction zeros and a bare decimal point are
// dropped. Zero gives "0" (negative zero gives "-0"); infinities give "inf" or
// "-inf" and NaN gives "nan". Never adds a line break or a blank, never throws
// for any double, and never uses the C library's locale or printf.
#pragma once

#include <cstddef>
#include <string>

std::string format_value(double value);

// The longest text format_value gives, as in "-1.23457e+308".
inline constexpr std::size_t MAX_VALUE_TEXT = 13;

// Room `out` must have for write_value_text: more than the longest text,
// because the digits are stored in whole 8-byte groups.
inline constexpr std::size_t VALUE_TEXT_ROOM = 16;

// Writes at most VALUE_TEXT_ROOM bytes to `out`: the same text as
// format_value(value), then scratch; returns the text's length. Never
// allocates, never fails.
std::size_t write_value_text(double value, char* out);
