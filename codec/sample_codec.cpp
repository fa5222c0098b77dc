#include "codec/sample_codec.hpp"

#include "codec/double_arithmetic.hpp"

SampleCode init_zero_code()
{
    // 0.0 encodes to 976, well inside the 16-bit range, so narrowing is exact.
    return static_cast<SampleCode>(encode_sample(0.0f));
}

namespace {

// The arithmetic is made double precision first (x87), so that the
// derivation and everything after it round as binary64 does.
SampleCode derive_zero_code()
{
    make_arithmetic_double_precision();
    return init_zero_code();
}

struct DerivedZeroCode {
    SampleCode value = derive_zero_code();
};

// Derived while the program starts, before main, and ahead of every other
// file's start-up code (which may already decode): GCC runs initializers of
// a lower priority first.
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
const DerivedZeroCode DERIVED_ZERO_CODE;

} // namespace

// Bound before any code runs; the value behind it is set as above.
const SampleCode& ZERO_CODE = DERIVED_ZERO_CODE.value;

float decode_sample(SampleCode code)
{
    if (code == ZERO_CODE) {
        return 0.0f;
    }
    if (code == ONE_CODE) {
        return 1.0f;
    }
    // The quotient is rounded to float before it is scaled; results depend
    // on this intermediate rounding. Both roundings go through memory.
    const float q = rounded_to_float(static_cast<double>(code) / CODE_SCALE);
    const double value = static_cast<double>(q) * RANGE_SPAN + static_cast<double>(RANGE_MIN);
    return rounded_to_float(value);
}

std::int32_t encode_sample(float value)
{
    // Multiply first, then divide; the conversion truncates toward zero.
    const double offset = static_cast<double>(value) - static_cast<double>(RANGE_MIN);
    return static_cast<std::int32_t>(offset * CODE_SCALE / RANGE_SPAN);
}
