#include "convert/six_digits.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Enough scientific precision to make to_chars print every digit of any
// double exactly: no double has more than 767 significant decimal digits.
constexpr int EXACT_PRECISION = 766;
// A correctly rounded 17-digit rendering decides the sixth digit unless it
// sits exactly on a rounding boundary (see round_to_six_digits_by_expansion).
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

constexpr std::uint64_t POWERS_OF_FIVE[] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
    9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
    152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
    476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
    298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};
constexpr int MAX_POWER_OF_FIVE = 27;

int bit_width(std::uint64_t x)
{
    return static_cast<int>(std::bit_width(x));
}

// The quotient q = floor(mantissa * 2^binary_exponent * 10^scale) and
// whether the dropped part is at least a half, when all of it fits in 64-bit
// integers; false otherwise.
bool scaled_quotient(std::uint64_t mantissa, int binary_exponent, int scale, std::uint64_t& quotient,
                     bool& half_or_more)
{
    if (scale >= 0) {
        // mantissa * 5^scale * 2^(binary_exponent + scale)
        if (scale > MAX_POWER_OF_FIVE || bit_width(mantissa) + bit_width(POWERS_OF_FIVE[scale]) > 64) {
            return false;
        }
        const std::uint64_t numerator = mantissa * POWERS_OF_FIVE[scale];
        const int shift = binary_exponent + scale;
        if (shift >= 0) {
            if (bit_width(numerator) + shift > 63) {
                return false;
            }
            quotient = numerator << shift;
            half_or_more = false;
            return true;
        }
        if (-shift > 63) {
            return false;
        }
        const std::uint64_t dropped = numerator & ((std::uint64_t{1} << -shift) - 1);
        quotient = numerator >> -shift;
        half_or_more = dropped >= (std::uint64_t{1} << (-shift - 1));
        return true;
    }
    // mantissa * 2^(binary_exponent - j) / 5^j, with j = -scale
    const int j = -scale;
    if (j > MAX_POWER_OF_FIVE) {
        return false;
    }
    const int shift = binary_exponent - j;
    std::uint64_t numerator = mantissa;
    std::uint64_t divisor = POWERS_OF_FIVE[j];
    if (shift >= 0) {
        if (bit_width(numerator) + shift > 63) {
            return false;
        }
        numerator <<= shift;
    } else {
        if (bit_width(divisor) - shift > 62) {
            return false;
        }
        divisor <<= -shift;
    }
    quotient = numerator / divisor;
    half_or_more = 2 * (numerator % divisor) >= divisor;
    return true;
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

// The short road for a double that is a widened float (24 significant bits
// at most) between 2^-17 and 2^20, as every nonzero codec value is: its
// 24-bit significand times 10^(5 - estimate) fits in 64 bits, and the binary
// point lies within them. False for every other double.
bool round_widened_float(std::uint64_t bits, SixDigits& out)
{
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

} // namespace

bool round_to_six_digits_by_integers(double magnitude, SixDigits& out)
{
    // magnitude = mantissa * 2^binary_exponent, mantissa odd, read from the
    // bits (subnormals, which never fit, are declined below).
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    if (round_widened_float(bits, out)) {
        return true;
    }
    const auto biased_exponent = static_cast<int>(bits >> 52);
    if (biased_exponent == 0 || biased_exponent == 0x7FF) {
        return false;
    }
    std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int binary_exponent = biased_exponent - 1075;
    const int trailing_zeros = std::countr_zero(mantissa);
    mantissa >>= trailing_zeros;
    binary_exponent += trailing_zeros;

    // The magnitude lies in [2^p, 2^(p+1)) with p = biased_exponent - 1023,
    // so floor(p * log10(2)) is floor(log10(magnitude)) or one less. Scaling
    // by the estimate gives a quotient of six or seven digits.
    const int p = biased_exponent - 1023;
    const int estimate = (p * 78913) >> 18; // floor(p * log10(2)) for |p| < 1100
    std::uint64_t quotient = 0;
    bool half_or_more = false;
    if (!scaled_quotient(mantissa, binary_exponent, 5 - estimate, quotient, half_or_more)) {
        return false;
    }
    out = six_digits_of_quotient(quotient, estimate, half_or_more);
    return true;
}

SixDigits round_to_six_digits_by_expansion(double magnitude)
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
    if (round_to_six_digits_by_integers(magnitude, six)) {
        return six;
    }
    return round_to_six_digits_by_expansion(magnitude);
}
