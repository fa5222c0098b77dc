#include "codec/double_arithmetic.hpp"
#include "codec/sample_codec.hpp"
#include "convert/text/format_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string text_of(SampleCode code)
{
    return format_value(static_cast<double>(decode_sample(code)));
}

// The linear steps alone, as decode_sample takes them for unreserved codes,
// with either rounding to float left out on request; rendered as text.
std::string linear_text(SampleCode code, bool round_quotient, bool round_result)
{
    // Each float is stored, so that it is one on x87 too.
    const double quotient = static_cast<double>(code) / CODE_SCALE;
    volatile float quotient_float = static_cast<float>(quotient);
    const double q = round_quotient ? static_cast<double>(quotient_float) : quotient;
    const double value = q * RANGE_SPAN + static_cast<double>(RANGE_MIN);
    volatile float value_float = static_cast<float>(value);
    return format_value(round_result ? static_cast<double>(value_float) : value);
}

template <typename Each>
void for_every_code(Each each)
{
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        each(static_cast<SampleCode>(c));
    }
}

} // namespace

// The integer part of a double, as the fast path of the value text takes
// it: exact at the edges where rounding to nearest would go up (halves,
// just below a whole number), and on x87 without leaving the control word
// changed (still double precision, rounding to nearest).
TEST(DoubleArithmetic, IntegerPartTruncatesWithoutChangingTheControlWord)
{
    const struct {
        double value;
        std::uint32_t integer;
    } cases[] = {
        {0.0, 0},           {0.5, 0},           {0.9999999999999999, 0}, {1.0, 1},
        {1.5, 1},           {2.5, 2},           {2.4999999999999996, 2}, {3.5, 3},
        {100000.5, 100000}, {999999.5, 999999}, {999999.99999999988, 999999}, {1000000.4999999999, 1000000},
        {2147483646.5, 2147483646},
    };
    for (const auto& c : cases) {
        volatile double value = c.value;
        EXPECT_EQ(integer_part(value), c.integer) << c.value;
    }
    EXPECT_TRUE(arithmetic_is_double_precision());
    volatile double one = 1.0;
    volatile double half_unit = 0x1p-53;
    EXPECT_EQ(one + half_unit, 1.0) << "still rounding to nearest";
}

// Every build rounds as binary64 from start-up on: on x87 that needs the
// precision control set to 53 bits before any arithmetic runs.
TEST(DoubleArithmetic, RoundsAsBinary64FromStartUp)
{
    EXPECT_TRUE(arithmetic_is_double_precision());
    // 1 + 2^-53 is a tie, which binary64 rounds to even (1), and adding
    // 2^-60 then changes nothing. With 64-bit significands (x87's default)
    // both sums are exact, and the result rounds up to 1 + 2^-52.
    volatile double one = 1.0;
    volatile double half_unit = 0x1p-53;
    volatile double nudge = 0x1p-60;
    const double sum = (one + half_unit) + nudge;
    EXPECT_EQ(sum, 1.0);
}

TEST(SampleCodecConstants, RangeEndsWidenExactly)
{
    EXPECT_EQ(static_cast<double>(RANGE_MIN), -0.08022399991750717);
    EXPECT_EQ(static_cast<double>(RANGE_MAX), 2.61286997795105);
    EXPECT_EQ(RANGE_SPAN, 2.693093977868557);
    EXPECT_NE(RANGE_SPAN, static_cast<double>(RANGE_MAX - RANGE_MIN));
}

// Decoded by this file's start-up code, before main: the codec's own
// start-up must already have derived ZERO_CODE.
const float ZERO_CODE_VALUE_AT_START_UP = decode_sample(976);

TEST(SampleCodecConstants, ZeroCodeIsDerivedBeforeAnyOtherStartUpCode)
{
    EXPECT_EQ(ZERO_CODE_VALUE_AT_START_UP, 0.0f);
}

TEST(SampleCodecConstants, ReservedCodesFollowTheEncodingRule)
{
    EXPECT_EQ(ZERO_CODE, 976) << "derived before main, with no call from the program";
    EXPECT_EQ(init_zero_code(), 976);
    EXPECT_EQ(encode_sample(1.0f), ONE_CODE);
}

struct TellingCode {
    SampleCode code;
    double value;
    const char* text;
};

void PrintTo(const TellingCode& c, std::ostream* os)
{
    *os << "code " << c.code << " -> \"" << c.text << '"';
}

class DecodeTellingCodes : public testing::TestWithParam<TellingCode> {};

TEST_P(DecodeTellingCodes, GiveExactValueAndText)
{
    // Compared as a double: a narrowing to float that stayed in an x87
    // register (53 bits wide) would show here.
    const TellingCode& c = GetParam();
    EXPECT_EQ(static_cast<double>(decode_sample(c.code)), c.value);
    EXPECT_EQ(text_of(c.code), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, DecodeTellingCodes,
    testing::Values(TellingCode{-32768, -2.773400068283081, "-2.7734"},
                    TellingCode{-1, -0.08030618727207184, "-0.0803062"},
                    TellingCode{0, -0.08022399991750717, "-0.080224"},
                    TellingCode{1, -0.0801418125629425, "-0.0801418"},
                    TellingCode{975, -8.95137491170317e-05, "-8.95137e-005"},
                    TellingCode{976, 0.0, "0"},
                    TellingCode{977, 7.486467802664265e-05, "7.48647e-005"},
                    TellingCode{978, 0.00015705138503108174, "0.000157051"},
                    TellingCode{13142, 0.9999066591262817, "0.999907"},
                    TellingCode{13143, 1.0, "1"},
                    TellingCode{13144, 1.0000710487365723, "1.00007"},
                    TellingCode{32766, 2.6127877235412598, "2.61279"},
                    TellingCode{32767, 2.61286997795105, "2.61287"},
                    TellingCode{-32720, -2.7694549560546875, "-2.76945"}));

TEST(DecodeReservedCodes, OverrideTheLinearSteps)
{
    EXPECT_EQ(decode_sample(ZERO_CODE), 0.0f);
    EXPECT_FALSE(std::signbit(decode_sample(ZERO_CODE))) << "positive zero";
    EXPECT_EQ(decode_sample(ONE_CODE), 1.0f);
    EXPECT_EQ(linear_text(976, true, true), "-7.32705e-006");
    EXPECT_EQ(linear_text(13143, true, true), "0.999989");
}

TEST(DecodeBoundaries, RangeEndsComeBackWithNothingLost)
{
    EXPECT_EQ(decode_sample(0), RANGE_MIN);
    EXPECT_EQ(decode_sample(32767), RANGE_MAX);
}

TEST(DecodeBoundaries, EveryValueIsFiniteAndWithinTheCodeRange)
{
    for_every_code([](SampleCode code) {
        const float value = decode_sample(code);
        ASSERT_TRUE(std::isfinite(value)) << code;
        ASSERT_GE(value, decode_sample(-32768)) << code;
        ASSERT_LE(value, RANGE_MAX) << code;
    });
}

TEST(DecodeRoundings, BothRoundingsToFloatChangeTheText)
{
    // Leaving out either rounding changes the text of this many codes
    // (reserved codes aside); the codec must keep both.
    int without_quotient_rounding = 0;
    int without_result_rounding = 0;
    for_every_code([&](SampleCode code) {
        if (code == ZERO_CODE || code == ONE_CODE) {
            return;
        }
        const std::string text = text_of(code);
        ASSERT_EQ(text, linear_text(code, true, true)) << code;
        without_quotient_rounding += text != linear_text(code, false, true);
        without_result_rounding += text != linear_text(code, true, false);
    });
    EXPECT_EQ(without_quotient_rounding, 516);
    EXPECT_EQ(without_result_rounding, 414);
    EXPECT_EQ(linear_text(-32720, false, true), "-2.76946");
}

TEST(Encode, RangeEndsAndBeyond)
{
    EXPECT_EQ(encode_sample(RANGE_MIN), 0);
    EXPECT_EQ(encode_sample(RANGE_MAX), 32767);
    EXPECT_EQ(encode_sample(0.0f), 976);
    EXPECT_EQ(encode_sample(2.7f), 33827) << "not clamped";
}

TEST(Encode, IsAnInverseOnlyUpToTruncation)
{
    int off_by_one = 0;
    for_every_code([&](SampleCode code) {
        const std::int32_t back = encode_sample(decode_sample(code));
        ASSERT_LE(std::abs(back - code), 1) << code;
        off_by_one += back != code;
    });
    EXPECT_EQ(off_by_one, 32086);
    EXPECT_EQ(encode_sample(decode_sample(ZERO_CODE)), ZERO_CODE);
    EXPECT_EQ(encode_sample(decode_sample(ONE_CODE)), ONE_CODE);
}

TEST(SampleFileBytes, AreLittleEndianTwosComplementBothWays)
{
    struct Stored {
        unsigned char low, high;
        SampleCode code;
    };
    for (const Stored s : {Stored{0xD0, 0x03, 976}, Stored{0x57, 0x33, 13143}, Stored{0xFF, 0x7F, 32767},
                           Stored{0x00, 0x80, -32768}, Stored{0xFF, 0xFF, -1}, Stored{0x01, 0x00, 1}}) {
        const unsigned char bytes[SAMPLE_BYTES] = {s.low, s.high};
        EXPECT_EQ(sample_code_from_bytes(bytes), s.code);
        unsigned char stored[SAMPLE_BYTES] = {};
        sample_code_to_bytes(s.code, stored);
        EXPECT_EQ(stored[0], s.low) << s.code;
        EXPECT_EQ(stored[1], s.high) << s.code;
    }
}
