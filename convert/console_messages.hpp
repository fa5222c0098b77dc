// The console's messages, as Shift_JIS (code page 932) bytes each ending in
// CR LF. The bytes are spelled as escapes so they never depend on the
// encoding of the source file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "データ変換中..." and CR LF.
inline constexpr std::string_view START_MESSAGE =
    "\x83\x66\x81\x5B\x83\x5E\x95\xCF\x8A\xB7\x92\x86\x2E\x2E\x2E"
    "\r\n";

// "<percentage>% 完了" and CR LF; the percentage in plain decimal digits,
// without padding and without any cap ("10% 完了", "110% 完了").
std::string progress_message(std::int32_t percentage);
