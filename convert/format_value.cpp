/*
 * Turns a double into text of at most six significant digits, without a terminating zero. NaN,
 * infinity and zero are written first, so that the rounding sees only finite, nonzero magnitudes;
 * the decimal exponent then chooses scientific, plain or leading-zero form. The string version
 * runs the same writer on a stack buffer.
 */
#include "convert/format_value.hpp"

#include "convert/six_digits.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The number of the six digits still needed once trailing zeros are removed,
// never fewer than `keep`.
int kept_digits(const char (&digits)[6], int keep)
{
    // Stops at `keep` even when zeros remain: digits 100000 with keep 3 give 3, so the whole part
    // 100 survives.
    int count = 6;
    while (count > keep && digits[count - 1] == '0') {
        --count;
    }
    return count;
}

char* append(char* out, const char* from, int count)
{
    std::memcpy(out, from, static_cast<std::size_t>(count));
    return out + count;
}

// Appends digits[from, to) after a decimal point, or nothing when empty.
char* append_fraction(char* out, const char (&digits)[6], int from, int to)
{
    if (to > from) {
        *out++ = '.';
        out = append(out, digits + from, to - from);
    }
    return out;
}

} // namespace

std::size_t write_value_text(double value, char* const out)
{
    if (std::isnan(value)) {
        return static_cast<std::size_t>(append(out, "nan", 3) - out);
    }
    char* cursor = out;
    // The sign bit is tested, not value < 0, so that negative zero comes out as -0.
    if (std::signbit(value)) {
        *cursor++ = '-';
    }
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        return static_cast<std::size_t>(append(cursor, "inf", 3) - out);
    }
    if (magnitude == 0.0) {
        *cursor++ = '0';
        return static_cast<std::size_t>(cursor - out);
    }

    const SixDigits six = round_to_six_digits(magnitude);
    char digits[6];
    std::uint32_t rest = six.digits;
    // The remainder yields the lowest digit first, so the array is filled from its end.
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }

    const int e = six.exponent;
    // With digits 123450, exponent 6 gives 1.2345e+006, 3 gives 1234.5 and -4 gives 0.00012345.
    if (e < -4 || e >= 6) {
        *cursor++ = digits[0];
        cursor = append_fraction(cursor, digits, 1, kept_digits(digits, 1));
        *cursor++ = 'e';
        *cursor++ = e < 0 ? '-' : '+';
        const int abs_e = e < 0 ? -e : e;
        *cursor++ = static_cast<char>('0' + abs_e / 100);
        *cursor++ = static_cast<char>('0' + abs_e / 10 % 10);
        *cursor++ = static_cast<char>('0' + abs_e % 10);
    } else if (e >= 0) {
        cursor = append(cursor, digits, e + 1);
        cursor = append_fraction(cursor, digits, e + 1, kept_digits(digits, e + 1));
    } else {
        // The leading digit is never zero, so at least one digit follows.
        cursor = append(cursor, "0.0000", 1 - e);
        cursor = append(cursor, digits, kept_digits(digits, 1));
    }
    return static_cast<std::size_t>(cursor - out);
}

std::string format_value(double value)
{
    char text[MAX_VALUE_TEXT];
    return std::string(text, write_value_text(value, text));
}
