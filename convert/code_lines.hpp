// The output line of every possible sample code, each rendered the first
// time a sample needs it and kept, so that converting a sample mostly only
// copies bytes: a long file renders every code once, in order, and then only
// copies. The first samples of a run are rendered one by one without the
// table, so that a short file never pays for the table's memory.
#pragma once

#include "codec/sample_codec.hpp"
#include "platform/zeroed_memory.hpp"

#include <cstddef>
#include <cstdint>

// One rendered line in a fixed 16-byte slot: format_value's text of the
// decoded value, then CR LF, then zero bytes; `length` counts text and CR LF.
// Copying all 16 bytes and advancing by `length` appends exactly the line.
// A slot of all zero bytes (length 0) holds no line yet.
struct CodeLine {
    char bytes[15];
    std::uint8_t length;
};
static_assert(sizeof(CodeLine) == 16);

inline constexpr std::size_t CODE_COUNT = 65536;

// The slot of `code` in a table: codes -32768..-1 follow 0..32767.
inline std::size_t code_index(SampleCode code)
{
    return static_cast<std::size_t>(static_cast<std::uint16_t>(code));
}

// Fills `line` with the line of `code`: format_value(decode_sample(code))
// and CR LF, through write_value_text.
void render_code_line(SampleCode code, CodeLine& line);

// How the lines are copied once every slot is filled: the form that runs on
// any processor, or, on 32-bit x86 processors that have SSE2, a form with
// its 16-byte moves and prefetches (about 30% less time on a long run).
enum class LineCopy { any_processor, sse2 };

// The best form this processor runs: sse2 on a 32-bit x86 build whose
// processor reports SSE2 through CPUID; otherwise any_processor (64-bit
// builds have SSE2 in that form already).
LineCopy best_line_copy();

// A table of CODE_COUNT slots, indexed by code_index, each empty or holding
// its code's line; append_sample_lines fills it as it goes. Untouched slots
// cost no memory.
struct CodeLineTable {
    ZeroedMemory memory;
    CodeLine* lines;
    std::size_t empty_slots;        // how many slots are still empty
    std::uint64_t samples_appended; // by append_sample_lines, so far
    LineCopy copy;                  // the form of copy, best_line_copy() unless a test sets it
};

// The first this many samples a table is given are rendered straight into
// the output, each on its own, and the table is not touched: its first
// touch has the system clear its pages, which costs about as much as
// rendering twice this many samples one by one. A longer file pays for
// both, which is why the number is only half of that: a long run pays next
// to nothing for these samples rendered on their own.
inline constexpr std::uint64_t DIRECT_RENDER_SAMPLES = 8192;

// Once a table has taken this many samples (as many through the table as
// there are codes), append_sample_lines renders every slot still empty in
// one go, in table order (fast: the branches and the stores are
// predictable), and from then on copies without looking for empty slots.
inline constexpr std::uint64_t RENDER_ALL_AFTER = DIRECT_RENDER_SAMPLES + CODE_COUNT;

// A table with every slot empty; `lines` is null when the system had no
// memory for it.
CodeLineTable make_code_line_table();

// Appends the lines of the `count` samples stored at `samples` (2 bytes each,
// as in the sample file) to `out`, which must have room for `count` whole
// CodeLine slots. Within the table's first DIRECT_RENDER_SAMPLES samples
// each line is rendered on its own; after them the lines come from `table`,
// which renders each line it lacks (or, past RENDER_ALL_AFTER samples, every
// line it lacks). Returns how many bytes the lines take; the bytes after
// them, up to the last slot's end, are scratch.
std::size_t append_sample_lines(char* out, const unsigned char* samples, std::size_t count,
                                CodeLineTable& table);
