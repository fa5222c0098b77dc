// The output line of every possible sample code, rendered once up front so
// that converting a sample only copies bytes.
#pragma once

#include "codec/sample_codec.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// One rendered line in a fixed 16-byte slot: format_value's text of the
// decoded value, then CR LF, then zero bytes; `length` counts text and CR LF.
// Copying all 16 bytes and advancing by `length` appends exactly the line.
struct CodeLine {
    char bytes[15];
    std::uint8_t length;
};
static_assert(sizeof(CodeLine) == 16);

inline constexpr std::size_t CODE_COUNT = 65536;

// The slot of `code` in the table: codes -32768..-1 follow 0..32767.
inline std::size_t code_index(SampleCode code)
{
    return static_cast<std::uint16_t>(code);
}

// The lines of all CODE_COUNT codes, indexed by code_index. Each equals
// format_value(decode_sample(code)) followed by CR LF. Requires
// init_zero_code() to have run.
std::vector<CodeLine> build_code_lines();

// Appends the lines of the `count` samples stored at `samples` (2 bytes each,
// as in the sample file) to `out`, which must have room for `count` whole
// CodeLine slots. Returns how many bytes the lines take; the bytes after
// them, up to the last slot's end, are scratch.
std::size_t append_sample_lines(char* out, const unsigned char* samples, std::size_t count,
                                const CodeLine* lines);
