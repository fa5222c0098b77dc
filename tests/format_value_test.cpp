// The text of any double through format_value: the general rule itself
// (notation boundaries, exponents, carries, ties, doubles wider than a
// float, zeros and non-finite values).

#include "convert/text/format_value.hpp"
#include "tools/samples/splitmix64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct Rendering {
    double value;
    const char* text;
};

void PrintTo(const Rendering& r, std::ostream* os)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g -> \"%s\"", r.value, r.text);
    *os << buffer;
}

class FormatValue : public testing::TestWithParam<Rendering> {};

TEST_P(FormatValue, Renders)
{
    EXPECT_EQ(format_value(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Basic, FormatValue,
                         testing::Values(Rendering{1.0, "1"}, Rendering{0.5, "0.5"},
                                         Rendering{0.0001, "0.0001"}, Rendering{0.00001, "1e-005"},
                                         Rendering{0.000123456789, "0.000123457"},
                                         Rendering{100000, "100000"}, Rendering{1000000, "1e+006"},
                                         Rendering{123456789, "1.23457e+008"},
                                         Rendering{-2.5, "-2.5"}, Rendering{42, "42"},
                                         Rendering{3.14159265, "3.14159"},
                                         Rendering{-0.000012345, "-1.2345e-005"}));

INSTANTIATE_TEST_SUITE_P(Zeros, FormatValue,
                         testing::Values(Rendering{0.0, "0"}, Rendering{-0.0, "-0"}));

// Where fixed notation ends and exponent notation begins, and how the
// exponent is written at the extremes of the double range.
INSTANTIATE_TEST_SUITE_P(
    NotationBoundaries, FormatValue,
    testing::Values(Rendering{0.000099999, "9.9999e-005"}, Rendering{0.0001, "0.0001"},
                    Rendering{999999, "999999"}, Rendering{1e6, "1e+006"},
                    Rendering{1e100, "1e+100"}, Rendering{1e-100, "1e-100"},
                    Rendering{std::numeric_limits<double>::max(), "1.79769e+308"},
                    Rendering{std::numeric_limits<double>::min(), "2.22507e-308"},
                    Rendering{std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
                    Rendering{-std::numeric_limits<double>::denorm_min(), "-4.94066e-324"}));

// Rounding that carries into a new leading digit moves the exponent before
// the notation is chosen.
INSTANTIATE_TEST_SUITE_P(Carries, FormatValue,
                         testing::Values(Rendering{9.999996, "10"}, Rendering{999999.6, "1e+006"},
                                         Rendering{0.000099999996, "0.0001"},
                                         Rendering{-99999.96, "-100000"},
                                         Rendering{9.9999949, "9.99999"}));

// Exactly representable halves in the seventh digit round away from zero
// (printf would round them to even).
INSTANTIATE_TEST_SUITE_P(Ties, FormatValue,
                         testing::Values(Rendering{1.015625, "1.01563"}, Rendering{-1.015625, "-1.01563"},
                                         Rendering{2.140625, "2.14063"}, Rendering{123456.5, "123457"},
                                         Rendering{-123456.5, "-123457"}, Rendering{1234565, "1.23457e+006"},
                                         Rendering{999999.5, "1e+006"}, Rendering{10.15625, "10.1563"}));

// Doubles with more significant bits than a float (25 to 53), which take
// the exact way of rounding.
INSTANTIATE_TEST_SUITE_P(WiderThanFloats, FormatValue,
                         testing::Values(Rendering{1.0000450015068054, "1.00005"},
                                         Rendering{1.0000449984818697, "1.00004"},
                                         Rendering{0.1, "0.1"}, Rendering{2.7734000682830811, "2.7734"},
                                         Rendering{-0.08022399991750717, "-0.080224"}));

INSTANTIATE_TEST_SUITE_P(NonFinite, FormatValue,
                         testing::Values(Rendering{std::numeric_limits<double>::infinity(), "inf"},
                                         Rendering{-std::numeric_limits<double>::infinity(), "-inf"},
                                         Rendering{std::numeric_limits<double>::quiet_NaN(), "nan"}));

} // namespace

// The Windows C runtime's printf is no reference, so the comparisons with
// printf run only where the C library is glibc's.
#if !defined(_WIN32)

namespace {

// The same rule spelled another way: glibc's printf rounds the exact decimal
// value correctly (ties to even), so away from exact ties "%.6g" with the
// exponent widened to three digits must give the same text.
std::string printf_reference(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    if (e == std::string::npos || text.size() - e != 4) {
        return text;
    }
    return text.substr(0, e + 2) + '0' + text.substr(e + 2);
}

// True when the exact decimal value of `value` sits exactly on a six-digit
// rounding boundary, where the two rules differ by design.
bool is_exact_tie(double value)
{
    char buffer[800];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific, 766).ptr;
    const std::string digits(buffer + 2, static_cast<std::size_t>(std::find(buffer, end, 'e') - (buffer + 2)));
    return digits[5] == '5' && digits.find_first_not_of('0', 6) == std::string::npos;
}

} // namespace

TEST(FormatValueAgainstPrintf, RandomDoublesOfEveryMagnitude)
{
    std::uint64_t state = 7;
    for (int i = 0; i < 200000; ++i) {
        double value;
        const std::uint64_t bits = next_random(state);
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || is_exact_tie(value)) {
            continue;
        }
        ASSERT_EQ(format_value(value), printf_reference(value)) << bits;
    }
}

TEST(FormatValueAgainstPrintf, DoublesNearestToDecimalHalves)
{
    // A double nearest to d.ddddd5 is within a hair of the boundary, on
    // either side; its 17-digit rendering often looks exactly like a half.
    std::uint64_t state = 11;
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t six = 100000 + next_random(state) % 900000;
        const int exponent = static_cast<int>(next_random(state) % 40) - 20;
        const std::string decimal = std::to_string(six) + "5e" + std::to_string(exponent);
        double value = 0;
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
        for (const double near : {std::nextafter(value, 0.0), value, std::nextafter(value, 1e300)}) {
            if (is_exact_tie(near)) {
                continue;
            }
            ASSERT_EQ(format_value(near), printf_reference(near)) << decimal;
            ASSERT_EQ(format_value(-near), printf_reference(-near)) << decimal;
        }
    }
}

TEST(FormatValueAgainstPrintf, EveryFloatOfTheCodecsRange)
{
    // Floats across [-2.8, -1e-5] and [1e-5, 2.8], a step of about 1e-4 apart: the
    // kind of value the converter renders.
    for (float start : {1e-5f, -1e-5f}) {
        for (float f = start; std::fabs(f) < 2.8f; f = std::nextafter(f, f * 2) + f * 1e-4f) {
            const auto value = static_cast<double>(f);
            if (is_exact_tie(value)) {
                continue;
            }
            ASSERT_EQ(format_value(value), printf_reference(value)) << value;
        }
    }
}
#endif
