#include "convert/code_lines.hpp"

#include "convert/text/format_value.hpp"
#include "convert/line_break.hpp"

#include <bit>
#include <cstring>

static_assert(MAX_VALUE_TEXT + sizeof LINE_BREAK - 1 <= sizeof(CodeLine::bytes));

void render_code_line(SampleCode code, CodeLine& line)
{
    std::memset(&line, 0, sizeof line);
    const std::size_t length = write_value_text(static_cast<double>(decode_sample(code)), line.bytes);
    constexpr std::size_t break_length = sizeof LINE_BREAK - 1;
    std::memcpy(line.bytes + length, LINE_BREAK, break_length);
    line.length = static_cast<std::uint8_t>(length + break_length);
}

CodeLineTable make_code_line_table()
{
    ZeroedMemory memory = allocate_zeroed(CODE_COUNT * sizeof(CodeLine));
    // Zero bytes are a valid, empty CodeLine: its lifetime starts with the
    // memory (an implicit-lifetime type).
    auto* const lines = reinterpret_cast<CodeLine*>(memory.get());
    return {std::move(memory), lines, CODE_COUNT};
}

namespace {

SampleCode code_at(const unsigned char* samples, std::size_t i)
{
    return sample_code_from_bytes(samples + SAMPLE_BYTES * i);
}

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

char* append(char* cursor, const CodeLine& line)
{
    std::memcpy(cursor, &line, sizeof line);
    return cursor + line.length;
}

// The slot indices of the four samples stored at `samples`. The file's
// samples are little-endian 16-bit two's complement (sample_code_from_bytes),
// so on a little-endian machine one 8-byte load holds all four, and the slot
// index of a code is its 16 bits as unsigned (code_index).
void four_indices(const unsigned char* samples, std::size_t (&index)[4])
{
    static_assert(SAMPLE_BYTES == 2);
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t four;
        std::memcpy(&four, samples, sizeof four);
        for (std::size_t k = 0; k < 4; ++k) {
            index[k] = static_cast<std::size_t>((four >> (16 * k)) & 0xFFFF);
        }
    } else {
        for (std::size_t k = 0; k < 4; ++k) {
            index[k] = code_index(code_at(samples, k));
        }
    }
}

// Asks for the slots of the four samples at `samples` to be brought into
// the cache, so that they are there when their turn comes.
void prefetch_lines(const unsigned char* samples, const CodeLine* lines)
{
#if defined(__GNUC__)
    std::size_t index[4];
    four_indices(samples, index);
    for (const std::size_t i : index) {
        __builtin_prefetch(&lines[i]);
    }
#else
    (void)samples;
    (void)lines;
#endif
}

// How many samples ahead the slots are prefetched: far enough to cover a
// trip to memory, near enough to stay in the cache until used.
constexpr std::size_t PREFETCH_DISTANCE = 32;

// Appends the lines of whole groups of four samples, rendering empty slots
// as it meets them when `may_lack_lines`; returns the cursor. The check costs
// a few instructions per sample, so a full table is used without it.
template <bool may_lack_lines>
char* append_groups_of_four(char* cursor, const unsigned char* samples, std::size_t count, CodeLineTable& table)
{
    CodeLine* const lines = table.lines;
    // All four table lookups first, and the slots of later samples
    // prefetched: lookups into the 1 MiB table miss the cache for random
    // codes, and this lets them overlap.
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
        std::size_t index[4];
        four_indices(samples + SAMPLE_BYTES * i, index);
        if (i + PREFETCH_DISTANCE + 4 <= count) {
            prefetch_lines(samples + SAMPLE_BYTES * (i + PREFETCH_DISTANCE), lines);
        }
        const CodeLine& a = lines[index[0]];
        const CodeLine& b = lines[index[1]];
        const CodeLine& c = lines[index[2]];
        const CodeLine& d = lines[index[3]];
        const unsigned la = a.length, lb = b.length, lc = c.length, ld = d.length;
        if constexpr (may_lack_lines) {
            // An empty slot has length 0, so one of these wraps around to
            // the top bit.
            if (((la - 1) | (lb - 1) | (lc - 1) | (ld - 1)) >> 31) [[unlikely]] {
                for (std::size_t k = 0; k < 4; ++k) {
                    cursor = append(cursor, line_of(code_at(samples, i + k), table));
                }
                continue;
            }
        }
        std::memcpy(cursor, &a, sizeof a);
        cursor += la;
        std::memcpy(cursor, &b, sizeof b);
        cursor += lb;
        std::memcpy(cursor, &c, sizeof c);
        cursor += lc;
        std::memcpy(cursor, &d, sizeof d);
        cursor += ld;
    }
    return cursor;
}

} // namespace

std::size_t append_sample_lines(char* const out, const unsigned char* samples, std::size_t count,
                                CodeLineTable& table)
{
    const std::size_t whole = count / 4 * 4;
    char* cursor = table.empty_slots == 0 ? append_groups_of_four<false>(out, samples, whole, table)
                                          : append_groups_of_four<true>(out, samples, whole, table);
    for (std::size_t i = whole; i < count; ++i) {
        cursor = append(cursor, line_of(code_at(samples, i), table));
    }
    return static_cast<std::size_t>(cursor - out);
}
