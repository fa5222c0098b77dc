#include "convert/text/float_value_text.hpp"

#include "convert/text/digit_pairs.hpp"
#include "convert/text/format_value.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 10^(5 - e) for the decimal exponents e = 0, -1, ..., -4 of the short
// road, indexed by -e: each exact in a double.
constexpr double SCALE_TO_SIX_DIGITS[] = {1e5, 1e6, 1e7, 1e8, 1e9};

// The six digits of `digits` (100000 to 999999) as characters in text
// order (the first in the lowest byte), then two '0' characters.
std::uint64_t six_digit_chars(std::uint32_t digits)
{
    const std::uint32_t top = digits / 10000;
    const std::uint32_t rest = digits - top * 10000;
    const std::uint32_t middle = rest / 100;
    const std::uint32_t low = rest - middle * 100;
    const auto pair = [](std::uint32_t n) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(DIGIT_PAIRS[2 * n])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(DIGIT_PAIRS[2 * n + 1])) << 8;
    };
    return pair(top) | pair(middle) << 16 | pair(low) << 32 | std::uint64_t{0x3030} << 48;
}

// How many of the six digit characters stay once trailing zeros are dropped
// (1 to 6; the first digit is never zero).
int kept_digits(std::uint64_t chars)
{
    // Each byte becomes its digit's value; the highest byte that is not
    // zero is the last digit kept.
    const std::uint64_t values = chars - 0x3030303030303030;
    return (63 - std::countl_zero(values)) / 8 + 1;
}

// Stores the eight characters of `chars` (text order, first in the lowest
// byte) at `out`.
void store_chars(char* out, std::uint64_t chars)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &chars, sizeof chars);
    } else {
        for (std::size_t i = 0; i < 8; ++i) {
            out[i] = static_cast<char>(chars >> (8 * i));
        }
    }
}

} // namespace

std::size_t write_float_value_text(float value, char* const out)
{
    const double magnitude = std::fabs(static_cast<double>(value));
    // Also false for NaN.
    if (!(magnitude >= 1e-4 && magnitude < 10.0)) {
        return write_value_text(static_cast<double>(value), out);
    }
    int exponent = magnitude >= 1.0 ? 0 : magnitude >= 0.1 ? -1 : magnitude >= 0.01 ? -2 : magnitude >= 0.001 ? -3 : -4;
    const double scaled = magnitude * SCALE_TO_SIX_DIGITS[-exponent];
    // No float lies between a power of ten and the double nearest it, so
    // the comparisons above pick the exponent exactly and `scaled` lies in
    // [100000, 1000000) for every float that gets here (checked over all of
    // them once).
    // Adding a half rounds only where no halfway point is near (see above),
    // so the integer part of the sum is the rounded value.
    std::uint32_t digits = static_cast<std::uint32_t>(scaled + 0.5);
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    if (exponent > 0) {
        // Rounded up to 10: no longer one integer digit.
        return write_value_text(static_cast<double>(value), out);
    }

    const std::uint64_t chars = six_digit_chars(digits);
    const int kept = kept_digits(chars);
    // The sign is stored always and kept only for a negative value.
    out[0] = '-';
    char* const text = out + (value < 0.0f ? 1 : 0);
    const auto sign = static_cast<std::size_t>(text - out);
    if (exponent == 0) {
        // "d", or "d." and the kept digits after the first.
        store_chars(text, (chars & 0xFF) | std::uint64_t{'.'} << 8 | (chars >> 8) << 16);
        return sign + static_cast<std::size_t>(kept == 1 ? 1 : kept + 1);
    }
    // "0.", -exponent - 1 zeros, then the kept digits.
    const int zeros = -exponent - 1;
    store_chars(text, 0x3030303030302E30); // "0.000000"
    store_chars(text + 2 + zeros, chars);
    return sign + static_cast<std::size_t>(2 + zeros + kept);
}
