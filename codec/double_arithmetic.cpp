#include "codec/double_arithmetic.hpp"

#if defined(__i386__) && !defined(__SSE2_MATH__)

namespace {

// The x87 control word's precision control field (bits 8 and 9) and its
// value for 53-bit significands.
constexpr unsigned short PRECISION_CONTROL = 0x0300;
constexpr unsigned short DOUBLE_PRECISION = 0x0200;

// The x87 control word as it stands.
unsigned short control_word()
{
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}

} // namespace

void make_arithmetic_double_precision()
{
    const unsigned short control = static_cast<unsigned short>((control_word() & ~PRECISION_CONTROL) | DOUBLE_PRECISION);
    __asm__ volatile("fldcw %0" : : "m"(control));
}

bool arithmetic_is_double_precision()
{
    return (control_word() & PRECISION_CONTROL) == DOUBLE_PRECISION;
}

#else

void make_arithmetic_double_precision() {}

bool arithmetic_is_double_precision()
{
    return true;
}

#endif
