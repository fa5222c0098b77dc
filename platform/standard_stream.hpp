// A line on standard output or error that gets out promptly or not at all:
// the last thing a run says must never hold it, whoever reads the stream.
#pragma once

#include <cstdio>
#include <string_view>

// How long a line waits for a stream that takes nothing (a pipe whose
// reader has stalled, a terminal held by Ctrl-S) before it is given up.
inline constexpr int STALLED_STREAM_MS = 1000;

// Writes `bytes` to `stream` (standard output or error) after whatever the
// C library holds for it: in one write wherever the stream takes it whole,
// giving up on the rest once the stream has taken nothing for
// STALLED_STREAM_MS. Signals do not cut it short. Failures are ignored.
// Windows: through the C library, whose text mode writes "\n" as CR LF
// there; the console handler bounds how long any of it can take.
void write_line_within(std::FILE* stream, std::string_view bytes);
