#include "convert/code_lines.hpp"

#include "convert/line_break.hpp"
#include "convert/text/format_value.hpp"

#include <algorithm>
#include <cstring>

static_assert(MAX_VALUE_TEXT + sizeof LINE_BREAK - 1 <= sizeof(CodeLine::bytes));

namespace {

// Writes the line of `code` (text and CR LF) at `out`, which must have room
// for VALUE_TEXT_ROOM bytes; the bytes after the line are scratch. Returns
// the line's length.
std::size_t write_code_line(SampleCode code, char* out)
{
    static_assert(MAX_VALUE_TEXT + sizeof LINE_BREAK - 1 <= VALUE_TEXT_ROOM);
    const std::size_t length = write_value_text(static_cast<double>(decode_sample(code)), out);
    constexpr std::size_t break_length = sizeof LINE_BREAK - 1;
    std::memcpy(out + length, LINE_BREAK, break_length);
    return length + break_length;
}

} // namespace

void render_code_line(SampleCode code, CodeLine& line)
{
    // The line and then zeros, built with fixed-size stores.
    char text[VALUE_TEXT_ROOM + sizeof(CodeLine)];
    const std::size_t length = write_code_line(code, text);
    std::memset(text + length, 0, sizeof(CodeLine));
    std::memcpy(line.bytes, text, sizeof line.bytes);
    line.length = static_cast<std::uint8_t>(length);
}

CodeLineTable make_code_line_table()
{
    ZeroedMemory memory = allocate_zeroed(CODE_COUNT * sizeof(CodeLine));
    // Zero bytes are a valid, empty CodeLine: its lifetime starts with the
    // memory (an implicit-lifetime type).
    auto* const lines = reinterpret_cast<CodeLine*>(memory.get());
    return {std::move(memory), lines, CODE_COUNT, 0, best_line_copy()};
}

namespace {

// The slot of `code`, its line rendered now if it was still empty.
const CodeLine& line_of(SampleCode code, CodeLineTable& table)
{
    CodeLine& line = table.lines[code_index(code)];
    if (line.length == 0) [[unlikely]] {
        render_code_line(code, line);
        --table.empty_slots;
    }
    return line;
}

// The next sample's line: copies its whole slot from `lines` (the table's)
// to `cursor` and returns the cursor moved past the line. Renders an empty
// slot first when `may_lack_lines`.
// The copy loop and its helpers are always inlined, so that the SSE2 form
// below gets its own copy of each, compiled for SSE2.
template <bool may_lack_lines>
[[gnu::always_inline]] inline char* append_line(char* cursor, const unsigned char* sample, const CodeLine* lines, CodeLineTable& table)
{
    const SampleCode code = sample_code_from_bytes(sample);
    const CodeLine* line = &lines[code_index(code)];
    if constexpr (may_lack_lines) {
        if (line->length == 0) [[unlikely]] {
            line = &line_of(code, table);
        }
    }
    std::memcpy(cursor, line, sizeof *line);
    return cursor + line->length;
}

// Asks for the slot of the sample at `sample` to be brought into the cache.
[[gnu::always_inline]] inline void prefetch_line(const unsigned char* sample, const CodeLine* lines)
{
#if defined(__GNUC__)
    __builtin_prefetch(&lines[code_index(sample_code_from_bytes(sample))]);
#else
    (void)sample;
    (void)lines;
#endif
}

// How many samples ahead the slots are prefetched: far enough to cover a
// trip to memory, near enough to stay in the cache until used. Lookups into
// the 1 MiB table miss the cache for random codes.
constexpr std::size_t PREFETCH_DISTANCE = 32;

template <bool may_lack_lines>
[[gnu::always_inline]] inline char* append_lines(char* cursor, const unsigned char* samples, std::size_t count,
                                                 CodeLineTable& table)
{
    // A copy of the table's address: stores through `cursor` may not change it.
    const CodeLine* const lines = table.lines;
    std::size_t i = 0;
    // Four at a time while the prefetched samples lie within `count`.
    for (; i + 4 + PREFETCH_DISTANCE <= count; i += 4) {
        const unsigned char* const here = samples + SAMPLE_BYTES * i;
        for (std::size_t k = 0; k < 4; ++k) {
            prefetch_line(here + SAMPLE_BYTES * (k + PREFETCH_DISTANCE), lines);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            cursor = append_line<may_lack_lines>(cursor, here + SAMPLE_BYTES * k, lines, table);
        }
    }
    for (; i < count; ++i) {
        cursor = append_line<may_lack_lines>(cursor, samples + SAMPLE_BYTES * i, lines, table);
    }
    return cursor;
}

// The copy loop for a full table, in the form for any processor.
char* copy_lines_any_processor(char* cursor, const unsigned char* samples, std::size_t count, CodeLineTable& table)
{
    return append_lines<false>(cursor, samples, count, table);
}

} // namespace

// DATL2TXT_LINE_COPY_ANY_PROCESSOR (a build for measuring) leaves the SSE2
// form out, so that such a build runs the other form on every processor.
#if defined(__i386__) && !defined(__SSE2__) && !defined(DATL2TXT_LINE_COPY_ANY_PROCESSOR)
#define DATL2TXT_SSE2_LINE_COPY 1

// The same loop compiled for SSE2; called only when best_line_copy() found
// SSE2 through CPUID. Not static, so that the linker's map names it for
// the check of the program's instructions.
char* copy_lines_sse2(char* cursor, const unsigned char* samples, std::size_t count, CodeLineTable& table);

__attribute__((target("sse2"))) char* copy_lines_sse2(char* cursor, const unsigned char* samples,
                                                     std::size_t count, CodeLineTable& table)
{
    return append_lines<false>(cursor, samples, count, table);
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

namespace {

// Renders every slot still empty, in the order of the table.
void render_every_empty_slot(CodeLineTable& table)
{
    for (std::size_t index = 0; index < CODE_COUNT; ++index) {
        if (table.lines[index].length == 0) {
            render_code_line(static_cast<SampleCode>(static_cast<std::uint16_t>(index)), table.lines[index]);
        }
    }
    table.empty_slots = 0;
}

// Renders the line of each of `count` samples straight into `cursor`, one
// after another; returns the cursor moved past them.
char* render_lines(char* cursor, const unsigned char* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        cursor += write_code_line(sample_code_from_bytes(samples + SAMPLE_BYTES * i), cursor);
    }
    return cursor;
}

} // namespace

std::size_t append_sample_lines(char* const out, const unsigned char* samples, std::size_t count,
                                CodeLineTable& table)
{
    // Each line is shorter than a slot, so a sample's line starts within the
    // room of the slots before it, and the VALUE_TEXT_ROOM bytes it is
    // written with (no more than a slot) end within its own slot's room.
    static_assert(VALUE_TEXT_ROOM <= sizeof(CodeLine));
    char* cursor = out;
    if (table.samples_appended < DIRECT_RENDER_SAMPLES) {
        const std::size_t direct =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, DIRECT_RENDER_SAMPLES - table.samples_appended));
        cursor = render_lines(cursor, samples, direct);
        table.samples_appended += direct;
        samples += SAMPLE_BYTES * direct;
        count -= direct;
    }
    if (count == 0) {
        return static_cast<std::size_t>(cursor - out);
    }
    if (table.empty_slots != 0 && table.samples_appended >= RENDER_ALL_AFTER) {
        render_every_empty_slot(table);
    }
    table.samples_appended += count;
    if (table.empty_slots != 0) {
        return static_cast<std::size_t>(append_lines<true>(cursor, samples, count, table) - out);
    }
#if defined(DATL2TXT_SSE2_LINE_COPY)
    if (table.copy == LineCopy::sse2) {
        return static_cast<std::size_t>(copy_lines_sse2(cursor, samples, count, table) - out);
    }
#endif
    return static_cast<std::size_t>(copy_lines_any_processor(cursor, samples, count, table) - out);
}
