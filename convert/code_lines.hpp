// Appends the lines of a run of samples by copying each code's slot from
// the table built into the program (code_line_table.hpp): a run renders
// nothing and touches only the slots its codes use.
#pragma once

#include "convert/code_line.hpp"

#include <cstddef>

// How the lines are copied: the form that runs on any processor, or, on
// 32-bit x86 processors that have SSE2, a form with its 16-byte moves and
// prefetches.
enum class LineCopy { any_processor, sse2 };

// The best form this processor runs: sse2 on a 32-bit x86 build whose
// processor reports SSE2 through CPUID; otherwise any_processor (64-bit
// builds have SSE2 in that form already).
LineCopy best_line_copy();

// The form best_line_copy() chooses for a processor whose CPUID leaf 1
// reported `leaf1_edx` in EDX: sse2 where its SSE2 bit (26) is set and this
// build has the SSE2 form (HAS_SSE2_LINE_COPY); otherwise any_processor.
LineCopy line_copy_for(unsigned leaf1_edx);

// Whether this build has the SSE2 form: 32-bit x86 builds for any i686,
// but for the one that leaves it out for measuring
// (DATL2TXT_LINE_COPY_ANY_PROCESSOR).
#if defined(__i386__) && !defined(__SSE2__) && !defined(DATL2TXT_LINE_COPY_ANY_PROCESSOR)
#define DATL2TXT_SSE2_LINE_COPY 1
inline constexpr bool HAS_SSE2_LINE_COPY = true;
#else
inline constexpr bool HAS_SSE2_LINE_COPY = false;
#endif

// Appends the lines of the `count` samples stored at `samples` (2 bytes each,
// as in the sample file) to `out`, which must have room for `count` whole
// CodeLine slots, copying in the form `copy` (best_line_copy(), unless a
// test asks for another that this processor runs). Returns how many bytes
// the lines take; the bytes after them, up to the last slot's end, are
// scratch.
std::size_t append_sample_lines(char* out, const unsigned char* samples, std::size_t count, LineCopy copy);
