// The two ways round_to_six_digits rounds, its fast path and its exact
// fallback, declared for the tests that hold them against each other. The
// program calls round_to_six_digits only.
//
// The fast path takes a widened float (at most 24 significant bits) from
// 0.0001 up to 10: one multiplication by a power of ten to six integer
// digits, then one addition of a half. The exact scaled value has at most
// 24 significant bits times a power of five, so it is either exactly
// halfway between two integers or at least 3e-14 of itself away from
// halfway, and neither rounding (each below 2^-52 of the result) can carry
// it across or land it on a halfway point or an integer: the integer part
// of the sum is the value rounded as from its exact decimal value, ties away
// from zero. No float lies between a power of ten and the double nearest
// it, so comparisons with those doubles pick the decimal exponent exactly.
// A test checks the fast path on every float it takes against exact
// integer arithmetic.
//
// On 32-bit x86 the two operations run on the x87 unit with double's 53-bit
// precision, which the codec sets while the program starts
// (codec/double_arithmetic.hpp), so each rounds as binary64 does and the
// bounds above hold.
#pragma once

#include "convert/text/six_digits.hpp"

// The fast path: true with the rounding of a widened float from 0.0001 up
// to 10; false, leaving `out` alone, for every other double (its guard).
bool round_fast(double magnitude, SixDigits& out);

// The exact fallback: from the double's decimal expansion; any finite
// `magnitude` > 0.
SixDigits round_exactly(double magnitude);
