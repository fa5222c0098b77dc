// The line break of the established format, CR LF on every platform:
// dat.txt's lines and the console texts on standard output (the start and
// progress messages, the key prompt). The program's own lines (failures,
// warnings, what a stop left) end in the system's line break instead
// (platform/line_ending.hpp). Both are written into the text as it is
// made, never by a text-mode stream or on the way out.
#pragma once

inline constexpr char LINE_BREAK[] = "\r\n";
