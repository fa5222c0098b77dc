#include "convert/code_lines.hpp"

#include "convert/format_value.hpp"
#include "convert/line_break.hpp"

#include <cstring>
#include <string>

std::vector<CodeLine> build_code_lines()
{
    std::vector<CodeLine> lines(CODE_COUNT);
    for (std::size_t i = 0; i < CODE_COUNT; ++i) {
        const auto code = static_cast<SampleCode>(static_cast<std::uint16_t>(i));
        const std::string text = format_value(static_cast<double>(decode_sample(code))) + LINE_BREAK;
        // format_value never writes more than 13 characters ("-1.23457e-100"),
        // so text and CR LF always fit the 15 bytes of a slot.
        CodeLine& line = lines[code_index(code)];
        std::memset(line.bytes, 0, sizeof line.bytes);
        std::memcpy(line.bytes, text.data(), text.size());
        line.length = static_cast<std::uint8_t>(text.size());
    }
    return lines;
}
