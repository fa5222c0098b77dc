// A line on standard output or error that gets out promptly or not at all,
// in the form that reads right where it lands: the last thing a run says
// must never hold it, whoever reads the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// How long a line waits for a stream that takes nothing (a pipe whose
// reader has stalled, a terminal held by Ctrl-S) before it is given up.
inline constexpr int STALLED_STREAM_MS = 1000;

// The most bytes a line takes in any form.
inline constexpr std::size_t LINE_BYTES = 1024;

// Writes `line` (ending in "\n") to `stream` (standard output or error)
// after whatever the C library holds for it. A line of ASCII alone goes as
// those bytes, as it always has; any other in the stream's form
// (console_output.hpp): UTF-16 through WriteConsoleW on a Windows console,
// UTF-8 or EUC-JP on a terminal of that character set, Shift_JIS bytes
// anywhere else. Bytes go in
// one write wherever the stream takes them whole, giving up on the rest
// once the stream has taken nothing for STALLED_STREAM_MS; signals do not
// cut it short. Failures are ignored. Windows: bytes go through the C
// library, whose text mode writes "\n" as CR LF there; the console handler
// bounds how long any of it can take. Takes no memory.
void write_line_within(std::FILE* stream, std::u16string_view line);
