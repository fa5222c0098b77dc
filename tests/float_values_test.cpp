// Floats, the values the codec gives, with texts worked out from their
// exact decimal values (ties, carries and edges among floats).

#include "codec/sample_codec.hpp"
#include "convert/text/format_value.hpp"
#include "tests/support/expected_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>

namespace {

std::string float_text(float value)
{
    return format_value(static_cast<double>(value));
}

struct FloatCase {
    float value;
    const char* text;
};

// Expected texts worked out from each float's exact decimal value.
const FloatCase CASES[] = {
    // Exactly halfway at the sixth digit: away from zero.
    {1.015625f, "1.01563"},
    {-1.015625f, "-1.01563"},
    {0.1171875f, "0.117188"},
    {0.001953125f, "0.00195313"},
    {-0.001953125f, "-0.00195313"},
    // Exact values with fewer digits: trailing zeros and the point dropped.
    {1.5f, "1.5"},
    {2.0f, "2"},
    {0.015625f, "0.015625"},
    // Rounding up into the next power of ten.
    {0.99999994f, "1"},
    {0.099999994f, "0.1"},
    {0.0009999999f, "0.001"},
    {9.999995f, "10"},
    {1.0000005f, "1"},
    // Just inside and just outside the fast path's range.
    {9.999994f, "9.99999"},
    {0.1f, "0.1"},
    {0.00012345678f, "0.000123457"},
    {0.0001f, "0.0001"},
    {0.000099999f, "9.9999e-005"},
    {12.5f, "12.5"},
    {0.0f, "0"},
    {-0.0f, "-0"},
};

// The float and its expected text: one name per case (two floats may read
// the same).
void PrintTo(const FloatCase& c, std::ostream* out)
{
    *out << std::setprecision(9) << c.value << " -> \"" << c.text << '"';
}

class FloatValueText : public testing::TestWithParam<FloatCase> {};

} // namespace

TEST_P(FloatValueText, ReadsAsTheExactDecimalRounded)
{
    EXPECT_EQ(float_text(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(TiesCarriesAndEdges, FloatValueText, testing::ValuesIn(CASES));

// Every value the codec can give, against the independent model's lines.
TEST(FloatValueTextAgreement, EveryCodecValueAsTheModelHasIt)
{
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        const auto code = static_cast<SampleCode>(c);
        const std::string& line = test_support::model_line(code);
        ASSERT_EQ(float_text(decode_sample(code)), line.substr(0, line.size() - 2)) << "code " << c;
    }
}
