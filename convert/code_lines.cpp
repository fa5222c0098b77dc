#include "convert/code_lines.hpp"

#include "convert/code_line_table.hpp"

#include <cstring>

namespace {

// Whether the copy of a slot is made of 32-bit moves: the form for any
// processor on 32-bit x86, which has no wider move without SSE. It then
// copies the 12 bytes that hold all but the longest lines (121 of the
// codes) and their last 4 bytes only for those.
#if defined(__i386__) && !defined(__SSE2__)
constexpr bool WORD_MOVES = true;
#else
constexpr bool WORD_MOVES = false;
#endif
constexpr std::size_t SHORT_LINE_BYTES = 12;

// The slot of the sample stored at `sample`. The table is named, not
// passed, so that its address is a constant of the instructions and takes
// no register. This and the copy loop's other helpers are always inlined,
// so that the SSE2 form below gets its own copy of each, compiled for SSE2.
[[gnu::always_inline]] inline const CodeLine* slot_of(const unsigned char* sample)
{
    return &CODE_LINE_TABLE[code_index(sample_code_from_bytes(sample))];
}

// The next sample's line: copies its slot to `cursor` (at once, or in the
// word-move form in 32-bit words) and returns the cursor moved past the line.
template <bool word_moves>
[[gnu::always_inline]] inline char* append_line(char* cursor, const unsigned char* sample)
{
    const CodeLine* const line = slot_of(sample);
    if constexpr (word_moves) {
        std::memcpy(cursor, line->bytes, SHORT_LINE_BYTES);
        if (line->length > SHORT_LINE_BYTES) [[unlikely]] {
            std::memcpy(cursor + SHORT_LINE_BYTES, line->bytes + SHORT_LINE_BYTES, sizeof *line - SHORT_LINE_BYTES);
        }
    } else {
        std::memcpy(cursor, line, sizeof *line);
    }
    return cursor + line->length;
}

// Has the slot of the sample at `sample` brought into the cache before its
// copy: a prefetch, or in the word-move form (no prefetch instruction
// without SSE) a load of its length byte whose value goes unused, which
// lets the processor fetch slots ahead of the copies that wait on the
// cursor (about 30% less time on random codes).
template <bool word_moves>
[[gnu::always_inline]] inline void prefetch_line(const unsigned char* sample)
{
    const CodeLine* const line = slot_of(sample);
    if constexpr (word_moves) {
        __asm__ volatile("" : : "r"(line->length));
    } else {
        __builtin_prefetch(line);
    }
}

// How many samples ahead the slots are prefetched: far enough to cover a
// trip to memory, near enough to stay in the cache until used. Lookups into
// the 1 MiB table miss the cache for random codes.
constexpr std::size_t PREFETCH_DISTANCE = 32;

template <bool word_moves>
[[gnu::always_inline]] inline char* append_lines(char* cursor, const unsigned char* samples, std::size_t count)
{
    std::size_t i = 0;
    // Four at a time while the prefetched samples lie within `count`.
    for (; i + 4 + PREFETCH_DISTANCE <= count; i += 4) {
        const unsigned char* const here = samples + SAMPLE_BYTES * i;
        for (std::size_t k = 0; k < 4; ++k) {
            prefetch_line<word_moves>(here + SAMPLE_BYTES * (k + PREFETCH_DISTANCE));
        }
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
            cursor = append_line<word_moves>(cursor, here + SAMPLE_BYTES * k);
        }
    }
    for (; i < count; ++i) {
        cursor = append_line<word_moves>(cursor, samples + SAMPLE_BYTES * i);
    }
    return cursor;
}

// The copy loop in the form for any processor.
char* copy_lines_any_processor(char* cursor, const unsigned char* samples, std::size_t count)
{
    return append_lines<WORD_MOVES>(cursor, samples, count);
}

} // namespace

// DATL2TXT_LINE_COPY_ANY_PROCESSOR (a build for measuring) leaves the SSE2
// form out, so that such a build runs the other form on every processor.
#if defined(__i386__) && !defined(__SSE2__) && !defined(DATL2TXT_LINE_COPY_ANY_PROCESSOR)
#define DATL2TXT_SSE2_LINE_COPY 1

// The same loop compiled for SSE2; called only when best_line_copy() found
// SSE2 through CPUID. Not static, so that the linker's map names it for
// the check of the program's instructions.
char* copy_lines_sse2(char* cursor, const unsigned char* samples, std::size_t count);

__attribute__((target("sse2"))) char* copy_lines_sse2(char* cursor, const unsigned char* samples,
                                                     std::size_t count)
{
    return append_lines<false>(cursor, samples, count);
}
#endif

LineCopy best_line_copy()
{
#if defined(DATL2TXT_SSE2_LINE_COPY)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? LineCopy::sse2 : LineCopy::any_processor;
#else
    return LineCopy::any_processor;
#endif
}

std::size_t append_sample_lines(char* const out, const unsigned char* samples, std::size_t count, LineCopy copy)
{
#if defined(DATL2TXT_SSE2_LINE_COPY)
    if (copy == LineCopy::sse2) {
        return static_cast<std::size_t>(copy_lines_sse2(out, samples, count) - out);
    }
#else
    (void)copy;
#endif
    return static_cast<std::size_t>(copy_lines_any_processor(out, samples, count) - out);
}
