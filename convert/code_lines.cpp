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
