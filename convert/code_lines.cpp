#include "convert/code_lines.hpp"

#include "convert/format_value.hpp"
#include "convert/line_break.hpp"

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
    return {std::move(memory), lines};
}

std::vector<CodeLine> build_code_lines()
{
    std::vector<CodeLine> lines(CODE_COUNT);
    for (std::size_t i = 0; i < CODE_COUNT; ++i) {
        const auto code = static_cast<SampleCode>(static_cast<std::uint16_t>(i));
        render_code_line(code, lines[code_index(code)]);
    }
    return lines;
}

namespace {

SampleCode code_at(const unsigned char* samples, std::size_t i)
{
    return sample_code_from_bytes(samples[2 * i], samples[2 * i + 1]);
}

// The line of `code`, rendered now if its slot is still empty.
const CodeLine& line_of(SampleCode code, CodeLine* lines)
{
    CodeLine& line = lines[code_index(code)];
    if (line.length == 0) [[unlikely]] {
        render_code_line(code, line);
    }
    return line;
}

char* append(char* cursor, const CodeLine& line)
{
    std::memcpy(cursor, &line, sizeof line);
    return cursor + line.length;
}

} // namespace

std::size_t append_sample_lines(char* const out, const unsigned char* samples, std::size_t count,
                                CodeLine* const lines)
{
    char* cursor = out;
    std::size_t i = 0;
    // Four at a time, all four table lookups first: lookups into the 1 MiB
    // table miss the cache for random codes, and this lets them overlap.
    for (; i + 4 <= count; i += 4) {
        const CodeLine& a = line_of(code_at(samples, i), lines);
        const CodeLine& b = line_of(code_at(samples, i + 1), lines);
        const CodeLine& c = line_of(code_at(samples, i + 2), lines);
        const CodeLine& d = line_of(code_at(samples, i + 3), lines);
        cursor = append(append(append(append(cursor, a), b), c), d);
    }
    for (; i < count; ++i) {
        cursor = append(cursor, line_of(code_at(samples, i), lines));
    }
    return static_cast<std::size_t>(cursor - out);
}
