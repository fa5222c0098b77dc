#include "convert/text/format_value.hpp"

#include "convert/text/digit_pairs.hpp"
#include "convert/text/six_digits.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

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

std::size_t length(int characters)
{
    return static_cast<std::size_t>(characters);
}

// The room write_six_digits needs after the sign: the 8-byte stores may
// reach past the end of the text.
constexpr std::size_t SIX_DIGITS_ROOM = VALUE_TEXT_ROOM - 1;
static_assert(6 + 8 <= SIX_DIGITS_ROOM, "six integer digits, then eight stored characters");

// The text of a magnitude rounded to `six` at `text`, which has room for
// SIX_DIGITS_ROOM bytes. Returns its length.
std::size_t write_six_digits(const SixDigits& six, char* const text)
{
    const std::uint64_t chars = six_digit_chars(six.digits);
    const int kept = kept_digits(chars);
    const int e = six.exponent;
    if (e == 0) {
        // "d", or "d." and the kept digits after the first.
        store_chars(text, (chars & 0xFF) | std::uint64_t{'.'} << 8 | (chars >> 8) << 16);
        return length(kept == 1 ? 1 : kept + 1);
    }
    if (e < 0 && e >= -4) {
        // "0.", -e - 1 zeros, then the kept digits.
        const int zeros = -e - 1;
        store_chars(text, 0x3030303030302E30); // "0.000000"
        store_chars(text + 2 + zeros, chars);
        return length(2 + zeros + kept);
    }
    if (e > 0 && e < 6) {
        // e + 1 integer digits, then the point and the fraction if any digit
        // of it is kept.
        const int integer = e + 1;
        store_chars(text, chars);
        store_chars(text + integer, std::uint64_t{'.'} | (chars >> (8 * integer)) << 8);
        return length(kept > integer ? kept + 1 : integer);
    }
    // Exponent notation: d[.ddddd]e, the sign, at least three digits.
    store_chars(text, (chars & 0xFF) | std::uint64_t{'.'} << 8 | (chars >> 8) << 16);
    int at = kept == 1 ? 1 : kept + 1;
    text[at++] = 'e';
    text[at++] = e < 0 ? '-' : '+';
    const int abs_e = e < 0 ? -e : e;
    text[at++] = static_cast<char>('0' + abs_e / 100);
    text[at++] = static_cast<char>('0' + abs_e / 10 % 10);
    text[at++] = static_cast<char>('0' + abs_e % 10);
    return length(at);
}

} // namespace

std::size_t write_value_text(double value, char* const out)
{
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    // The sign is stored always and kept only for a negative value.
    out[0] = '-';
    const std::size_t sign = std::signbit(value) ? 1 : 0;
    char* const text = out + sign;
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        std::memcpy(text, "inf", 3);
        return sign + 3;
    }
    if (magnitude == 0.0) {
        text[0] = '0';
        return sign + 1;
    }
    return sign + write_six_digits(round_to_six_digits(magnitude), text);
}

std::string format_value(double value)
{
    char text[VALUE_TEXT_ROOM];
    return std::string(text, write_value_text(value, text));
}
