#include "convert/text/six_digits_roads.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Enough scientific precision to make to_chars print every digit of any
// double exactly: no double has more than 767 significant decimal digits.
constexpr int EXACT_PRECISION = 766;
// A correctly rounded 17-digit rendering decides the sixth digit unless it
// sits exactly on a rounding boundary (see round_by_expansion).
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

constexpr std::uint64_t POWERS_OF_TEN[] = {1ull,           10ull,           100ull,         1000ull,
                                           10000ull,       100000ull,       1000000ull,     10000000ull,
                                           100000000ull,   1000000000ull,   10000000000ull, 100000000000ull};

// Six digits from the quotient of a scaling by 10^(5 - estimate), six or
// seven digits long, and whether the part dropped by the scaling was at
// least a half.
SixDigits six_digits_of_quotient(std::uint64_t quotient, int estimate, bool half_or_more)
{
    SixDigits out{static_cast<std::uint32_t>(quotient), estimate};
    if (quotient > 999999) {
        // One digit too many: drop it too. The part now dropped is
        // (last digit + earlier dropped part) / 10, where the earlier part is
        // below one, so it is at least a half exactly when the digit is 5 or more.
        half_or_more = quotient % 10 >= 5;
        out = {static_cast<std::uint32_t>(quotient / 10), estimate + 1};
    }
    if (half_or_more) {
        round_up(out);
    }
    return out;
}

} // namespace

bool round_widened_float(double magnitude, SixDigits& out)
{
    // Its 24-bit significand times 10^(5 - estimate) fits in 64 bits, and
    // the binary point lies within them.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    constexpr std::uint64_t below_float_precision = (std::uint64_t{1} << 29) - 1;
    const int p = static_cast<int>(bits >> 52) - 1023; // magnitude in [2^p, 2^(p+1))
    if ((bits & below_float_precision) != 0 || p < -17 || p > 19) {
        return false;
    }
    const std::uint64_t significand = ((bits >> 29) & 0x7FFFFF) | 0x800000; // magnitude = significand * 2^(p - 23)
    const int estimate = (p * 78913) >> 18; // floor(p * log10(2))
    const std::uint64_t numerator = significand * POWERS_OF_TEN[5 - estimate];
    const int shift = 23 - p; // from 4 to 40
    const bool half_or_more = (numerator >> (shift - 1) & 1) != 0;
    out = six_digits_of_quotient(numerator >> shift, estimate, half_or_more);
    return true;
}

SixDigits round_by_expansion(double magnitude)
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
    if (round_widened_float(magnitude, six)) {
        return six;
    }
    return round_by_expansion(magnitude);
}
