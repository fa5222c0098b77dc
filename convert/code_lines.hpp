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

// Appends the lines of the `count` samples stored at `samples` (2 bytes each,
// as in the sample file) to `out`, which must have room for `count` whole
// CodeLine slots, copying in the form `copy` (best_line_copy(), unless a
// test asks for another that this processor runs). Returns how many bytes
// the lines take; the bytes after them, up to the last slot's end, are
// scratch.
std::size_t append_sample_lines(char* out, const unsigned char* samples, std::size_t count, LineCopy copy);
