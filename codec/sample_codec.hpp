// Sample codec: the mapping between signed 16-bit sample codes and
// single-precision values over the logger's fixed range.
//
// Codes 0..32767 cover RANGE_MIN..RANGE_MAX linearly; negative codes continue
// the same line below RANGE_MIN. Two reserved codes decode to exactly 0.0 and
// 1.0. Every intermediate step is IEEE 754 double arithmetic and every
// narrowing to float is round-to-nearest-even, each exactly where written.
// On 32-bit x86 that arithmetic runs on the x87 unit, which by itself would
// round to 64-bit significands and keep narrowed values wide in registers:
// the codec sets double precision while the program starts, before it
// derives ZERO_CODE, and narrows through memory (double_arithmetic.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

using SampleCode = std::int16_t;

// The range ends, lower end first, held as single-precision constants.
struct SampleRange {
    float min;
    float max;
};
inline constexpr SampleRange SAMPLE_RANGE{-0.080224f, 2.61287f};
inline constexpr float RANGE_MIN = SAMPLE_RANGE.min;
inline constexpr float RANGE_MAX = SAMPLE_RANGE.max;

// The span between the exact double widenings of the two ends (not the
// single-precision difference): 2.693093977868557.
inline constexpr double RANGE_SPAN =
    static_cast<double>(RANGE_MAX) - static_cast<double>(RANGE_MIN);

// The code that RANGE_MAX maps to.
inline constexpr double CODE_SCALE = 32767.0;

// The code reserved for exactly 1.0; it equals encode_sample(1.0f).
inline constexpr SampleCode ONE_CODE = 13143;

// encode_sample(0.0f) narrowed to 16 bits (976): the code of exactly 0.0.
SampleCode init_zero_code();

// The code reserved for exactly 0.0: init_zero_code(), derived by the codec
// itself while the program starts, before main and before the start-up code
// of any other file, so no caller can forget it or decode too early.
// Read-only.
extern const SampleCode& ZERO_CODE;

// The value of a code. Never fails; the result is always finite, from
// -2.7734 (code -32768) up to RANGE_MAX (code 32767).
float decode_sample(SampleCode code);

// The code of a value, truncated toward zero and neither narrowed nor
// clamped: a value above RANGE_MAX gives more than 32767. Not an exact
// inverse of decode_sample; off by one for about half the codes.
std::int32_t encode_sample(float value);

// A sample in a file: SAMPLE_BYTES bytes, little-endian two's complement,
// low byte first.
inline constexpr std::size_t SAMPLE_BYTES = 2;

// The code stored at `bytes` (SAMPLE_BYTES of them).
inline SampleCode sample_code_from_bytes(const unsigned char* bytes)
{
    return static_cast<SampleCode>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
}

// Stores `code` at `bytes` (room for SAMPLE_BYTES).
inline void sample_code_to_bytes(SampleCode code, unsigned char* bytes)
{
    const auto bits = static_cast<std::uint16_t>(code);
    bytes[0] = static_cast<unsigned char>(bits & 0xFF);
    bytes[1] = static_cast<unsigned char>(bits >> 8);
}
