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

// The rounding of any finite `magnitude` > 0. Never fails.
SixDigits round_to_six_digits(double magnitude);

// The two ways round_to_six_digits works, exposed so that tests can hold
// them against each other.
// Integer arithmetic, fast: false, leaving `out` alone, when the value needs
// more than 64 bits to be handled exactly (most doubles with many significant
// bits or far from 1); every float widened to double between 1e-9 and 1e9
// fits.
bool round_to_six_digits_by_integers(double magnitude, SixDigits& out);
// The double's decimal expansion, slower: works for every finite
// `magnitude` > 0.
SixDigits round_to_six_digits_by_expansion(double magnitude);
