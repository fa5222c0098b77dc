#include "codec/sample_codec.hpp"
#include "convert/text/six_digits_roads.hpp"
#include "tools/samples/sample_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Holds the short road against the exact one wherever the short road takes
// the value; returns whether it did.
bool roads_agree(double magnitude)
{
    SixDigits fast{};
    if (!round_widened_float(magnitude, fast)) {
        return false;
    }
    const SixDigits exact = round_by_expansion(magnitude);
    EXPECT_EQ(fast.digits, exact.digits) << magnitude;
    EXPECT_EQ(fast.exponent, exact.exponent) << magnitude;
    return true;
}

} // namespace

TEST(SixDigits, ShortRoadTakesEveryCodecValueExactly)
{
    for (const SampleCode c : sample_data::every_code()) {
        const float value = decode_sample(c);
        if (value != 0.0f) {
            ASSERT_TRUE(roads_agree(std::fabs(static_cast<double>(value)))) << c;
        }
    }
}

TEST(SixDigits, ShortRoadAgreesOnEveryFloatItTakes)
{
    std::uint64_t state = 3;
    int taken = 0;
    for (int i = 0; i < 300000; ++i) {
        // Floats between 2^-18 and 2^21, just beyond the short road's range.
        const auto bits = static_cast<std::uint32_t>(((109 + next_random(state) % 40) << 23) |
                                                     (next_random(state) & 0x7FFFFF));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        taken += roads_agree(static_cast<double>(f));
        ASSERT_FALSE(testing::Test::HasFailure()) << bits;
    }
    EXPECT_GT(taken, 250000) << "the short road takes floats from 2^-17 to 2^20";
}

TEST(SixDigits, ShortRoadDeclinesWhatIsNoWidenedFloatInRange)
{
    SixDigits six{1, 1};
    for (const double declined : {0.1, 1.0000450015068054, 1 + 0x1p-25, 0x1p-18, 0x1p20, 1e300, 5e-324}) {
        EXPECT_FALSE(round_widened_float(declined, six)) << declined;
    }
    EXPECT_EQ(six.digits, 1u) << "left alone";
}

// Ties and carries, through the public entry, on either road.
TEST(SixDigits, TiesRoundAwayFromZeroAndCarriesMoveTheExponent)
{
    struct Case {
        double magnitude;
        std::uint32_t digits;
        int exponent;
    };
    for (const Case c : {Case{1.015625, 101563, 0}, Case{999999.5, 100000, 6}, Case{9.999996, 100000, 1},
                         Case{1.0000450015068054, 100005, 0}, Case{5e-324, 494066, -324}}) {
        const SixDigits six = round_to_six_digits(c.magnitude);
        EXPECT_EQ(six.digits, c.digits) << c.magnitude;
        EXPECT_EQ(six.exponent, c.exponent) << c.magnitude;
    }
}
