// Text on standard output or error, through one writer, in the form that
// reads right where it lands: a line gets out promptly or not at all where
// the caller says so, so that the last thing a run says never holds it,
// whoever reads the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// How long a line waits for a stream that takes nothing (a pipe whose
// reader has stalled, a terminal held by Ctrl-S) before it is given up.
inline constexpr int STALLED_STREAM_MS = 1000;

// Waits for such a stream for as long as no request to stop has come
// (interruption.hpp): console text, which the run may wait for.
inline constexpr int WAIT_UNTIL_STOPPED = -1;

// The most bytes a text takes in any form.
inline constexpr std::size_t LINE_BYTES = 1024;

// Writes `text` (whole lines, each with its own line break: nothing here
// changes them) to `stream`, standard output or error, after whatever the
// C library holds for it. Text of ASCII alone goes as those bytes; any
// other in the stream's form (console_output.hpp): UTF-16 through
// WriteConsoleW on a Windows console (the bytes a pipe gets if the console
// refuses them), UTF-8 or EUC-JP on a terminal of that character set,
// Shift_JIS bytes anywhere else. Bytes go in one write wherever the stream
// takes them whole, giving up on the rest once the stream has taken nothing
// for `wait_ms` (WAIT_UNTIL_STOPPED: until a request to stop has come);
// other signals do not cut it short. Windows: a helper thread writes a
// text with a time limit to a pipe or a console while the caller waits
// (bounded_write.hpp), and a line given up may still reach the stream,
// whole, if it takes it before the process ends; a file on disk, console
// text, and a line where the system can make no thread the caller writes
// itself, unbounded (the console handler ends a run that a write holds).
// Failures are ignored. Takes no memory of the C library's.
void write_text_within(std::FILE* stream, std::u16string_view text, int wait_ms);

// A line of the program's own (message_line), which waits for a stalled
// stream STALLED_STREAM_MS at most.
inline void write_line_within(std::FILE* stream, std::u16string_view line)
{
    write_text_within(stream, line, STALLED_STREAM_MS);
}
