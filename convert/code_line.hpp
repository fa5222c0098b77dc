// A sample code's line of dat.txt in a fixed 16-byte slot, and how it is
// rendered: the value text of the decoded code, then CR LF.
#pragma once

#include "codec/sample_codec.hpp"

#include <cstddef>
#include <cstdint>

// format_value's text of the decoded value, then CR LF, then zero bytes;
// `length` counts text and CR LF. Copying all 16 bytes and advancing by
// `length` appends exactly the line.
struct CodeLine {
    char bytes[15];
    std::uint8_t length;
};
static_assert(sizeof(CodeLine) == 16);

inline constexpr std::size_t CODE_COUNT = 65536;

// The slot of `code` in a table of every code: codes -32768..-1 follow
// 0..32767.
inline std::size_t code_index(SampleCode code)
{
    return static_cast<std::size_t>(static_cast<std::uint16_t>(code));
}

// Fills `line` with the line of `code`, rendered now:
// format_value(decode_sample(code)) and CR LF, then zeros.
void render_code_line(SampleCode code, CodeLine& line);
