// The two roads of round_to_six_digits, declared for the tests that hold
// them against each other. The program calls round_to_six_digits only.
#pragma once

#include "convert/text/six_digits.hpp"

// The short road: a double that is a widened float (24 significant bits at
// most) between 2^-17 and 2^20, by 64-bit integer arithmetic. False, leaving
// `out` alone, for every other double.
bool round_widened_float(double magnitude, SixDigits& out);

// The exact road: from the double's decimal expansion; any finite
// `magnitude` > 0.
SixDigits round_by_expansion(double magnitude);
