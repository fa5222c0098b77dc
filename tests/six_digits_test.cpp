#include "codec/sample_codec.hpp"
#include "convert/six_digits.hpp"
#include "tools/splitmix64.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Holds the integer method against the decimal expansion wherever the
// integer method takes the value; returns whether it did.
bool methods_agree(double magnitude)
{
    SixDigits by_integers{};
    if (!round_to_six_digits_by_integers(magnitude, by_integers)) {
        return false;
    }
    const SixDigits by_expansion = round_to_six_digits_by_expansion(magnitude);
    EXPECT_EQ(by_integers.digits, by_expansion.digits) << magnitude;
    EXPECT_EQ(by_integers.exponent, by_expansion.exponent) << magnitude;
    return true;
}

} // namespace

TEST(SixDigits, IntegerMethodTakesEveryCodecValue)
{
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        const float value = decode_sample(static_cast<SampleCode>(c));
        if (value != 0.0f) {
            ASSERT_TRUE(methods_agree(std::fabs(static_cast<double>(value)))) << c;
        }
    }
}

TEST(SixDigits, MethodsAgreeOnFloatsOfEveryMagnitude)
{
    std::uint64_t state = 3;
    int taken = 0;
    for (int i = 0; i < 300000; ++i) {
        const auto bits = static_cast<std::uint32_t>(next_random(state)) & 0x7FFFFFFFu;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f) && f != 0.0f) {
            taken += methods_agree(static_cast<double>(f));
            ASSERT_FALSE(testing::Test::HasFailure()) << bits;
        }
    }
    EXPECT_GT(taken, 30000) << "the integer method should take a good share";
}

TEST(SixDigits, MethodsAgreeOnShortDoublesAndExactTies)
{
    // Doubles with few significant bits near 1, where exact ties and carries
    // are common: n / 2^k for small n and k.
    for (std::uint64_t n = 1; n < 20000; ++n) {
        for (int k = -20; k <= 30; k += 5) {
            methods_agree(std::ldexp(static_cast<double>(n) * 77 + 1, k));
            methods_agree(std::ldexp(static_cast<double>(n), k));
        }
        ASSERT_FALSE(testing::Test::HasFailure()) << n;
    }
    SixDigits six{};
    ASSERT_TRUE(round_to_six_digits_by_integers(1.015625, six));
    EXPECT_EQ(six.digits, 101563u) << "ties round away from zero";
    ASSERT_TRUE(round_to_six_digits_by_integers(999999.5, six));
    EXPECT_EQ(six.digits, 100000u);
    EXPECT_EQ(six.exponent, 6) << "the carry moves the exponent";
}

TEST(SixDigits, IntegerMethodDeclinesWhatDoesNotFit)
{
    SixDigits six{1, 1};
    EXPECT_FALSE(round_to_six_digits_by_integers(0.1, six)) << "53 significant bits and 10^6 scaling";
    EXPECT_FALSE(round_to_six_digits_by_integers(1e300, six));
    EXPECT_FALSE(round_to_six_digits_by_integers(5e-324, six));
    EXPECT_EQ(six.digits, 1u);
    const SixDigits tiny = round_to_six_digits(5e-324);
    EXPECT_EQ(tiny.digits, 494066u);
    EXPECT_EQ(tiny.exponent, -324);
}
