// The line breaks the program writes, every one of them written by the
// program itself, as bytes or console units, never by a text-mode stream:
// - dat.txt's lines and the console text on standard output (the start and
//   progress messages, the key prompt) end in CR LF on every platform, as
//   the established format has them;
// - the program's own lines (failures, warnings, what a stop left) end in
//   LF, which standard error writes as CR LF on Windows (where it is the
//   platform's line break); standard output, which takes them only when
//   standard error is one of the files, keeps the bare LF.
#pragma once

inline constexpr char LINE_BREAK[] = "\r\n";
