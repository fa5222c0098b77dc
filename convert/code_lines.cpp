#include "convert/code_lines.hpp"

#include "convert/format_value.hpp"
#include "convert/line_break.hpp"

#include <cstring>

static_assert(MAX_VALUE_TEXT + sizeof LINE_BREAK - 1 <= sizeof(CodeLine::bytes));

std::vector<CodeLine> build_code_lines()
{
    std::vector<CodeLine> lines(CODE_COUNT);
    for (std::size_t i = 0; i < CODE_COUNT; ++i) {
        const auto code = static_cast<SampleCode>(static_cast<std::uint16_t>(i));
        // The slots start zeroed; a value's text and CR LF always fit.
        CodeLine& line = lines[code_index(code)];
        const std::size_t length = write_value_text(static_cast<double>(decode_sample(code)), line.bytes);
        constexpr std::size_t break_length = sizeof LINE_BREAK - 1;
        std::memcpy(line.bytes + length, LINE_BREAK, break_length);
        line.length = static_cast<std::uint8_t>(length + break_length);
    }
    return lines;
}

std::size_t append_sample_lines(char* const out, const unsigned char* samples, std::size_t count,
                                const CodeLine* lines)
{
    const auto line_of = [&](std::size_t i) -> const CodeLine& {
        return lines[code_index(sample_code_from_bytes(samples[2 * i], samples[2 * i + 1]))];
    };
    const auto append = [](char* cursor, const CodeLine& line) {
        std::memcpy(cursor, &line, sizeof line);
        return cursor + line.length;
    };
    char* cursor = out;
    std::size_t i = 0;
    // Four at a time, all four table lookups first: the lookups into the
    // 1 MiB table are the slow part, and this lets them overlap.
    for (; i + 4 <= count; i += 4) {
        const CodeLine& a = line_of(i);
        const CodeLine& b = line_of(i + 1);
        const CodeLine& c = line_of(i + 2);
        const CodeLine& d = line_of(i + 3);
        cursor = append(append(append(append(cursor, a), b), c), d);
    }
    for (; i < count; ++i) {
        cursor = append(cursor, line_of(i));
    }
    return static_cast<std::size_t>(cursor - out);
}
