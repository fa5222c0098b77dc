#include "convert/text/format_value.hpp"

#include "convert/text/digit_pairs.hpp"
#include "convert/text/six_digits.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The six digits of `digits` (100000 to 999999) as characters, followed by
// padding, so that fixed-size copies of eight may start at any digit.
struct DigitText {
    char chars[16];
};

DigitText six_digit_text(std::uint32_t digits)
{
    DigitText text{};
    const std::uint32_t high = digits / 10000;
    const std::uint32_t low = digits % 10000;
    std::memcpy(text.chars, &DIGIT_PAIRS[2 * high], 2);
    std::memcpy(text.chars + 2, &DIGIT_PAIRS[2 * (low / 100)], 2);
    std::memcpy(text.chars + 4, &DIGIT_PAIRS[2 * (low % 100)], 2);
    return text;
}

// How many of the six digits remain once trailing zeros are dropped, never
// fewer than `keep`.
int kept_digits(std::uint32_t digits, int keep)
{
    int count = 6;
    while (count > keep && digits % 10 == 0) {
        digits /= 10;
        --count;
    }
    return count;
}

std::size_t offset(int position)
{
    return static_cast<std::size_t>(position);
}

// The text of a magnitude rounded to `six`, into `text` (at least 24 bytes:
// the fixed-size copies below may write past the end of the text). Returns
// its length.
int write_magnitude(const SixDigits& six, char* text)
{
    const DigitText digits = six_digit_text(six.digits);
    const int e = six.exponent;
    if (e >= 0 && e < 6) {
        // Fixed notation: e + 1 integer digits, then the fraction if any
        // digit of it is left.
        const int kept = kept_digits(six.digits, e + 1);
        std::memcpy(text, digits.chars, 8);
        text[e + 1] = '.';
        std::memcpy(text + e + 2, digits.chars + e + 1, 8);
        return kept > e + 1 ? kept + 1 : e + 1;
    }
    if (e < 0 && e >= -4) {
        // Fixed notation below one: "0.", -e - 1 zeros, then the digits.
        const int kept = kept_digits(six.digits, 1);
        std::memcpy(text, "0.000000", 8);
        std::memcpy(text + 1 - e, digits.chars, 8);
        return 1 - e + kept;
    }
    // Exponent notation: d[.ddddd]e, the sign, at least three digits.
    const int kept = kept_digits(six.digits, 1);
    text[0] = digits.chars[0];
    int length = 1;
    if (kept > 1) {
        text[1] = '.';
        std::memcpy(text + 2, digits.chars + 1, 8);
        length = kept + 1;
    }
    text[length++] = 'e';
    text[length++] = e < 0 ? '-' : '+';
    const int abs_e = e < 0 ? -e : e;
    text[length++] = static_cast<char>('0' + abs_e / 100);
    text[length++] = static_cast<char>('0' + abs_e / 10 % 10);
    text[length++] = static_cast<char>('0' + abs_e % 10);
    return length;
}

} // namespace

std::size_t write_value_text(double value, char* const out)
{
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    std::size_t sign = 0;
    if (std::signbit(value)) {
        out[sign++] = '-';
    }
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        std::memcpy(out + sign, "inf", 3);
        return sign + 3;
    }
    if (magnitude == 0.0) {
        out[sign] = '0';
        return sign + 1;
    }
    char text[24];
    const int length = write_magnitude(round_to_six_digits(magnitude), text);
    std::memcpy(out + sign, text, offset(length));
    return sign + offset(length);
}

std::string format_value(double value)
{
    char text[MAX_VALUE_TEXT];
    return std::string(text, write_value_text(value, text));
}
