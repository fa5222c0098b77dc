// Double arithmetic that is IEEE 754 binary64 on every build, x87 included.
//
// 32-bit x86 builds do their floating point on the x87 unit (they run on
// processors without SSE2). Left alone, x87 keeps 64-bit significands in its
// registers, so a double operation would round to 64 bits rather than 53
// (and a narrowing to float would then round twice), and GCC keeps a value
// narrowed by a cast at full width while it stays in a register. So:
// - the precision control is set to 53-bit significands while the program
//   starts, before any arithmetic of ours (the codec does it ahead of
//   deriving its zero code); the codec's values never leave double's
//   exponent range, so each operation then rounds exactly as binary64 does;
// - every narrowing to float that a result depends on goes through memory
//   (rounded_to_float), where the value really becomes a float;
// - a conversion to an integer that must truncate (integer_part) never
//   touches the control word: the compiler's own conversion sets the
//   rounding control to truncation and back around each one (fnstcw and
//   two fldcw, which serialise the P6 family), so the value is rounded to
//   nearest as the control word stands, and taken one lower when that went
//   up.
// On every other build these are plain conversions: the arithmetic is
// already binary64.
#pragma once

#include <cstdint>

// True on builds whose floating point runs on the x87 unit.
#if defined(__i386__) && !defined(__SSE2_MATH__)
inline constexpr bool X87_ARITHMETIC = true;
#else
inline constexpr bool X87_ARITHMETIC = false;
#endif

// Sets the x87 precision control to 53-bit significands (double), keeping
// the rounding mode and exception masks. Never fails; a no-op elsewhere.
void make_arithmetic_double_precision();

// Whether double operations round to 53-bit significands now: the x87
// precision control reads "double"; always true elsewhere.
bool arithmetic_is_double_precision();

// `value` rounded to the nearest float (ties to even), as a float that has
// really been stored: on x87, a cast alone may leave the wider value in a
// register.
inline float rounded_to_float(double value)
{
    if constexpr (X87_ARITHMETIC) {
        volatile float stored = static_cast<float>(value);
        return stored;
    } else {
        return static_cast<float>(value);
    }
}

// The integer part of `value`, for 0 <= value < 2^31, exactly; on x87
// without a change of the control word.
inline std::uint32_t integer_part(double value)
{
#if defined(__i386__) && !defined(__SSE2_MATH__)
    std::int32_t nearest = 0;
    // fistp rounds as the control word says (to nearest, which the program
    // never changes) and pops the value.
    __asm__("fistpl %0" : "=m"(nearest) : "t"(value) : "st");
    return static_cast<std::uint32_t>(static_cast<double>(nearest) > value ? nearest - 1 : nearest);
#else
    return static_cast<std::uint32_t>(value);
#endif
}
