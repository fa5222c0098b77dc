#include "convert/code_line.hpp"

#include "convert/line_break.hpp"
#include "convert/text/format_value.hpp"

#include <cstring>

void render_code_line(SampleCode code, CodeLine& line)
{
    static_assert(MAX_VALUE_TEXT + sizeof LINE_BREAK - 1 <= sizeof(CodeLine::bytes));
    // The line and then zeros, built with fixed-size stores.
    char text[VALUE_TEXT_ROOM + sizeof(CodeLine)];
    std::size_t length = write_value_text(static_cast<double>(decode_sample(code)), text);
    std::memcpy(text + length, LINE_BREAK, sizeof LINE_BREAK - 1);
    length += sizeof LINE_BREAK - 1;
    std::memset(text + length, 0, sizeof(CodeLine));
    std::memcpy(line.bytes, text, sizeof line.bytes);
    line.length = static_cast<std::uint8_t>(length);
}
