// Rounding a double to six significant decimal digits, exactly: from the
// double's exact decimal value, half away from zero.
#pragma once

#include <cstdint>

// A magnitude rounded to six significant digits: digits * 10^(exponent - 5),
// with digits in [100000, 999999]. A carry into a new leading digit is
// already applied (9.999996 gives 100000 and exponent 1).
struct SixDigits {
    std::uint32_t digits;
    int exponent;
};

// The rounding of any finite `magnitude` > 0. Never fails. Takes the fast
// path where its guard lets it (every nonzero codec value but the two
// beside zero), the exact fallback everywhere else.
SixDigits round_to_six_digits(double magnitude);
