// The two ways of rounding to six digits against each other and against
// exact integer arithmetic: the fast way's guard and proof.

#include "codec/sample_codec.hpp"
#include "convert/text/six_digits_fast_and_exact.hpp"
#include "tools/samples/sample_data.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Holds the fast path against the exact fallback wherever the fast path
// takes the value; returns whether it did.
bool ways_agree(double magnitude)
{
    SixDigits fast{};
    if (!round_fast(magnitude, fast)) {
        return false;
    }
    const SixDigits exact = round_exactly(magnitude);
    EXPECT_EQ(fast.digits, exact.digits) << magnitude;
    EXPECT_EQ(fast.exponent, exact.exponent) << magnitude;
    return true;
}

// The rounding of a float from 2^-14 up to 16 by exact integer arithmetic,
// the model the fast path is held against: the float is its 24-bit
// significand times 2^(p - 23); times 10^(5 - e) that is at most 2^58, and
// the division by the power of two keeps its remainder.
SixDigits exact_integer_rounding(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int p = static_cast<int>(bits >> 23) - 127; // value in [2^p, 2^(p+1))
    const std::uint64_t significand = (bits & 0x7FFFFF) | 0x800000;
    const int shift = 23 - p;
    std::uint64_t power = 10000; // 10^(5 - e), starting at e = 1
    int e = 1;
    // The largest e with value >= 10^e: value * 10^(5 - e) >= 10^5.
    while (significand * power < (std::uint64_t{100000} << shift)) {
        power *= 10;
        --e;
    }
    const std::uint64_t scaled = significand * power;
    const std::uint64_t whole = scaled >> shift;
    const bool half_or_more = (scaled >> (shift - 1) & 1) != 0;
    SixDigits six{static_cast<std::uint32_t>(whole + (half_or_more ? 1 : 0)), e};
    if (six.digits == 1000000) {
        six = {100000, e + 1};
    }
    return six;
}

} // namespace

// The proof of the fast path, run: every float it can see, from 2^-14 up
// to 16, is either declined or rounded exactly as integer arithmetic
// rounds it; and it takes exactly the floats from 0.0001 up to 10.
TEST(SixDigits, FastPathRoundsEveryFloatItTakesExactly)
{
    const std::uint32_t from = std::bit_cast<std::uint32_t>(0x1p-14f);
    const std::uint32_t to = std::bit_cast<std::uint32_t>(16.0f);
    std::uint64_t taken = 0;
    int wrong = 0;
    for (std::uint32_t bits = from; bits < to && wrong < 5; ++bits) {
        const float value = std::bit_cast<float>(bits);
        SixDigits fast{};
        if (!round_fast(static_cast<double>(value), fast)) {
            continue;
        }
        ++taken;
        const SixDigits exact = exact_integer_rounding(value);
        if (fast.digits != exact.digits || fast.exponent != exact.exponent) {
            ++wrong;
            ADD_FAILURE() << "float bits 0x" << std::hex << bits << std::dec << ": fast path " << fast.digits << " e"
                          << fast.exponent << ", exact " << exact.digits << " e" << exact.exponent;
        }
    }
    // The first float at or above 0.0001, up to the last below 10.
    std::uint32_t first = std::bit_cast<std::uint32_t>(1e-4f);
    if (static_cast<double>(std::bit_cast<float>(first)) < 1e-4) {
        ++first;
    }
    EXPECT_EQ(taken, std::bit_cast<std::uint32_t>(10.0f) - first);
}

TEST(SixDigits, FastPathTakesEveryCodecValueButTheTwoBesideZero)
{
    int declined = 0;
    for (const SampleCode c : sample_data::every_code()) {
        const float value = decode_sample(c);
        if (value != 0.0f && !ways_agree(std::fabs(static_cast<double>(value)))) {
            ++declined;
            EXPECT_LT(std::fabs(value), 1e-4f) << c;
        }
        ASSERT_FALSE(testing::Test::HasFailure()) << c;
    }
    EXPECT_EQ(declined, 2);
}

TEST(SixDigits, FastPathDeclinesWhatIsNoFloatFromATenThousandthToTen)
{
    SixDigits six{1, 1};
    for (const double declined : {0.1, 1.0000450015068054, 1 + 0x1p-25, static_cast<double>(0.00009999999f), 10.0,
                                  12.5, 1e300, 5e-324, std::nan("")}) {
        EXPECT_FALSE(round_fast(declined, six)) << declined;
    }
    EXPECT_EQ(six.digits, 1u) << "left alone";
}

// Ties and carries, through the public entry, either way of rounding.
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
