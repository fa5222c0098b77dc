#include "convert/format_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

// A nonzero magnitude rounded to six significant digits:
// digits * 10^(exponent - 5), with digits in [100000, 999999].
struct SixDigits {
    std::uint32_t digits;
    int exponent;
};

// Enough scientific precision to make to_chars print every digit of any
// double exactly: no double has more than 767 significant decimal digits.
constexpr int EXACT_PRECISION = 766;
// A correctly rounded 17-digit rendering decides the sixth digit whenever the
// digits after the sixth are not exactly a half (see round_to_six_digits).
constexpr int QUICK_PRECISION = 16;

// Writes the magnitude in scientific notation with `precision` digits after
// the point, and reads back its first seven digits and its exponent.
// Returns the rendering's digits after the seventh in `rest`.
struct Scientific {
    char text[EXACT_PRECISION + 16];
    std::uint32_t first_seven;
    int exponent;
    std::string_view rest;
};

void render_scientific(double magnitude, int precision, Scientific& out)
{
    const auto result = std::to_chars(out.text, out.text + sizeof out.text, magnitude,
                                      std::chars_format::scientific, precision);
    // Layout: d.dddd...e[+-]XX; the buffer is large enough for any double.
    const char* const end = result.ptr;
    const char* const e = static_cast<const char*>(std::memchr(out.text, 'e', static_cast<std::size_t>(end - out.text)));
    std::uint32_t seven = static_cast<std::uint32_t>(out.text[0] - '0');
    for (int i = 2; i < 8; ++i) {
        seven = seven * 10 + static_cast<std::uint32_t>(out.text[i] - '0');
    }
    out.first_seven = seven;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    out.exponent = exponent;
    out.rest = std::string_view(out.text + 8, static_cast<std::size_t>(e - (out.text + 8)));
}

SixDigits round_to_six_digits(double magnitude)
{
    // Rounding half away from zero on exact digits means: round up exactly
    // when the seventh digit is 5 or more. The 17-digit rendering is the
    // nearest 17-digit number to the exact value, so no six-digit rounding
    // boundary can lie strictly between the two; only a rendering that sits
    // exactly on a boundary (seventh digit 5, then all zeros) may hide which
    // side the exact value is on, and then the exact digits decide.
    Scientific sci;
    render_scientific(magnitude, QUICK_PRECISION, sci);
    if (sci.first_seven % 10 == 5 && sci.rest.find_first_not_of('0') == std::string_view::npos) {
        render_scientific(magnitude, EXACT_PRECISION, sci);
    }
    SixDigits six{sci.first_seven / 10, sci.exponent};
    if (sci.first_seven % 10 >= 5) {
        ++six.digits;
        if (six.digits == 1000000) {
            six.digits = 100000;
            ++six.exponent;
        }
    }
    return six;
}

// The number of the six digits still needed once trailing zeros are removed,
// never fewer than `keep`.
int kept_digits(const char (&digits)[6], int keep)
{
    int count = 6;
    while (count > keep && digits[count - 1] == '0') {
        --count;
    }
    return count;
}

// Appends digits[from, to) after a decimal point, or nothing when empty.
void append_fraction(std::string& text, const char (&digits)[6], int from, int to)
{
    if (to > from) {
        text += '.';
        text.append(digits + from, static_cast<std::size_t>(to - from));
    }
}

} // namespace

std::string format_value(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    std::string text;
    if (std::signbit(value)) {
        text += '-';
    }
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        return text + "inf";
    }
    if (magnitude == 0.0) {
        return text + "0";
    }

    const SixDigits six = round_to_six_digits(magnitude);
    char digits[6];
    std::uint32_t rest = six.digits;
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }

    const int e = six.exponent;
    if (e < -4 || e >= 6) {
        text += digits[0];
        append_fraction(text, digits, 1, kept_digits(digits, 1));
        text += e < 0 ? "e-" : "e+";
        const int abs_e = e < 0 ? -e : e;
        text += static_cast<char>('0' + abs_e / 100);
        text += static_cast<char>('0' + abs_e / 10 % 10);
        text += static_cast<char>('0' + abs_e % 10);
    } else if (e >= 0) {
        text.append(digits, static_cast<std::size_t>(e + 1));
        append_fraction(text, digits, e + 1, kept_digits(digits, e + 1));
    } else {
        // The leading digit is never zero, so at least one digit follows.
        text += "0.";
        text.append(static_cast<std::size_t>(-e - 1), '0');
        text.append(digits, static_cast<std::size_t>(kept_digits(digits, 1)));
    }
    return text;
}
