#include "convert/code_lines.hpp"

#include "convert/code_line_table.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(DATL2TXT_SSE2_LINE_COPY)
#include <cpuid.h>
#endif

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

// The samples are read a machine word at a time: one load brings the codes
// of SAMPLES_PER_WORD samples (4 on 64-bit builds, 2 on 32-bit ones). The
// copy is bound by its loads, and one load a word in place of one a sample
// takes about 15% less time a sample.
using SampleWord = std::size_t;
constexpr std::size_t SAMPLES_PER_WORD = sizeof(SampleWord) / SAMPLE_BYTES;

// The word of the SAMPLES_PER_WORD samples stored at `samples`, the first
// sample's code in its lowest 16 bits. This and the copy loop's other
// helpers are always inlined, so that the SSE2 form below gets its own copy
// of each, compiled for SSE2.
[[gnu::always_inline]] inline SampleWord sample_word(const unsigned char* samples)
{
    SampleWord word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, samples, sizeof word);
    } else {
        for (std::size_t k = 0; k < sizeof word; ++k) {
            word |= static_cast<SampleWord>(samples[k]) << (8 * k);
        }
    }
    return word;
}

// The code of the sample `k` of `word`.
[[gnu::always_inline]] inline SampleCode code_in(SampleWord word, std::size_t k)
{
    return static_cast<SampleCode>(static_cast<std::uint16_t>(word >> (16 * k)));
}

// The slot of `code`. The table is named, not passed, so that its address
// is a constant of the instructions and takes no register.
[[gnu::always_inline]] inline const CodeLine* slot_of(SampleCode code)
{
    return &CODE_LINE_TABLE[code_index(code)];
}

// Copies `line`'s slot to `cursor` (at once, or in the word-move form in
// 32-bit words) and returns the cursor moved past the line.
template <bool word_moves>
[[gnu::always_inline]] inline char* append_line(char* cursor, const CodeLine* line)
{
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

// Has the slot `line` brought into the cache before its copy: a prefetch,
// or in the word-move form (no prefetch instruction without SSE) a load of
// its length byte whose value goes unused, which lets the processor fetch
// slots ahead of the copies that wait on the cursor (about 30% less time on
// random codes).
template <bool word_moves>
[[gnu::always_inline]] inline void prefetch_line(const CodeLine* line)
{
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

// Samples a round of the loop takes: whole words.
constexpr std::size_t ROUND_SAMPLES = 4;
static_assert(ROUND_SAMPLES % SAMPLES_PER_WORD == 0);

template <bool word_moves>
[[gnu::always_inline]] inline char* append_lines(char* cursor, const unsigned char* samples, std::size_t count)
{
    std::size_t i = 0;
    // A round at a time while the prefetched samples lie within `count`.
    for (; i + ROUND_SAMPLES + PREFETCH_DISTANCE <= count; i += ROUND_SAMPLES) {
        const unsigned char* const here = samples + SAMPLE_BYTES * i;
#pragma GCC unroll 4
        for (std::size_t w = 0; w < ROUND_SAMPLES; w += SAMPLES_PER_WORD) {
            const SampleWord ahead = sample_word(here + SAMPLE_BYTES * (w + PREFETCH_DISTANCE));
#pragma GCC unroll 4
            for (std::size_t k = 0; k < SAMPLES_PER_WORD; ++k) {
                prefetch_line<word_moves>(slot_of(code_in(ahead, k)));
            }
        }
#pragma GCC unroll 4
        for (std::size_t w = 0; w < ROUND_SAMPLES; w += SAMPLES_PER_WORD) {
            const SampleWord word = sample_word(here + SAMPLE_BYTES * w);
#pragma GCC unroll 4
            for (std::size_t k = 0; k < SAMPLES_PER_WORD; ++k) {
                cursor = append_line<word_moves>(cursor, slot_of(code_in(word, k)));
            }
        }
    }
    for (; i < count; ++i) {
        const unsigned char* const sample = samples + SAMPLE_BYTES * i;
        cursor = append_line<word_moves>(cursor, slot_of(sample_code_from_bytes(sample)));
    }
    return cursor;
}

// The copy loop in the form for any processor.
char* copy_lines_any_processor(char* cursor, const unsigned char* samples, std::size_t count)
{
    return append_lines<WORD_MOVES>(cursor, samples, count);
}

} // namespace

#if defined(DATL2TXT_SSE2_LINE_COPY)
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

LineCopy line_copy_for(unsigned leaf1_edx)
{
    constexpr unsigned SSE2_BIT = 1U << 26;
    return HAS_SSE2_LINE_COPY && (leaf1_edx & SSE2_BIT) != 0 ? LineCopy::sse2 : LineCopy::any_processor;
}

LineCopy best_line_copy()
{
#if defined(DATL2TXT_SSE2_LINE_COPY)
    // One CPUID leaf, not the compiler's whole scan of the processor's
    // features behind __builtin_cpu_supports: on a virtual machine each
    // CPUID traps to the host, and that scan's dozen of them took about 4%
    // of a small file's conversion.
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 ? line_copy_for(edx) : LineCopy::any_processor;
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
