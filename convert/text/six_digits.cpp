#include "convert/text/six_digits_fast_and_exact.hpp"

#include "codec/double_arithmetic.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Enough scientific precision to make to_chars print every digit of any
// double exactly: no double has more than 767 significant decimal digits.
constexpr int EXACT_PRECISION = 766;
// A correctly rounded 17-digit rendering decides the sixth digit unless it
// sits exactly on a rounding boundary (see round_exactly).
constexpr int QUICK_PRECISION = 16;

// The first seven significant digits of a rendering in scientific notation,
// its decimal exponent, and the digits after the seventh.
struct Scientific {
    char text[EXACT_PRECISION + 16];
    std::uint32_t first_seven;
    int exponent;
    std::string_view rest;
};

void render_scientific(double magnitude, int precision, Scientific& out)
{
    // Layout: d.dddd...e[+-]XX; the buffer holds any double at any precision used.
    const char* const end = std::to_chars(out.text, out.text + sizeof out.text, magnitude,
                                          std::chars_format::scientific, precision)
                                .ptr;
    const auto* const e =
        static_cast<const char*>(std::memchr(out.text, 'e', static_cast<std::size_t>(end - out.text)));
    std::uint32_t seven = static_cast<std::uint32_t>(out.text[0] - '0');
    for (int i = 2; i < 8; ++i) {
        seven = seven * 10 + static_cast<std::uint32_t>(out.text[i] - '0');
    }
    out.first_seven = seven;
    out.exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, out.exponent);
    out.rest = std::string_view(out.text + 8, static_cast<std::size_t>(e - (out.text + 8)));
}

// Rounds `six` up by one unit in its sixth digit, carrying into a new
// leading digit when it overflows.
void round_up(SixDigits& six)
{
    ++six.digits;
    if (six.digits == 1000000) {
        six.digits = 100000;
        ++six.exponent;
    }
}

// 10^(5 - e) for the decimal exponents e = 0, -1, ..., -4 of the fast
// path, indexed by -e: each exact in a double.
constexpr double SCALE_TO_SIX_DIGITS[] = {1e5, 1e6, 1e7, 1e8, 1e9};

} // namespace

bool round_fast(double magnitude, SixDigits& out)
{
    // The guard: at most 24 significant bits (the low 29 bits of the
    // double's significand clear), and from 0.0001 up to 10 (also false for
    // NaN).
    constexpr std::uint64_t below_float_precision = (std::uint64_t{1} << 29) - 1;
    if ((std::bit_cast<std::uint64_t>(magnitude) & below_float_precision) != 0 ||
        !(magnitude >= 1e-4 && magnitude < 10.0)) {
        return false;
    }
    int exponent = magnitude >= 1.0   ? 0
                   : magnitude >= 0.1 ? -1
                   : magnitude >= 0.01 ? -2
                   : magnitude >= 0.001 ? -3
                                        : -4;
    // In [100000, 1000000); adding a half rounds only where no halfway point
    // is near, so the integer part of the sum is the rounded value.
    const double scaled = magnitude * SCALE_TO_SIX_DIGITS[-exponent];
    std::uint32_t digits = integer_part(scaled + 0.5);
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    out = {digits, exponent};
    return true;
}

SixDigits round_exactly(double magnitude)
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
        round_up(six);
    }
    return six;
}

SixDigits round_to_six_digits(double magnitude)
{
    SixDigits six{};
    if (round_fast(magnitude, six)) {
        return six;
    }
    return round_exactly(magnitude);
}
