// The line break of every line the program writes, to dat.txt and to the
// console, on every platform: CR LF, written as bytes, never left to a
// text-mode stream.
#pragma once

inline constexpr char LINE_BREAK[] = "\r\n";
