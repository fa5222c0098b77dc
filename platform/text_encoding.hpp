// Console text in the byte forms a stream may need, from UTF-16: UTF-8,
// and Shift_JIS (code page 932) for ASCII and the characters of the
// program's own texts. Both write into the caller's buffer and take no
// memory.
#pragma once

#include <cstddef>
#include <string_view>

// Whether a Shift_JIS form of `unit` is known here: ASCII, and every
// character that the program's own texts use.
bool has_shift_jis(char16_t unit);

// `text` as UTF-8 into `bytes` (at most `room` of them; a character that
// does not fit whole is left out, with all that follows). A lone surrogate
// becomes U+FFFD. Returns how many bytes.
std::size_t utf8_of(std::u16string_view text, char* bytes, std::size_t room);

// `text` as Shift_JIS into `bytes`, as utf8_of does: ASCII as it is, the
// characters has_shift_jis knows in their two bytes, any other as '?'.
std::size_t shift_jis_of(std::u16string_view text, char* bytes, std::size_t room);
