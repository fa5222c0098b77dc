// Console text in the byte forms a stream may need, from UTF-16: UTF-8,
// and Shift_JIS (code page 932) and EUC-JP for ASCII and the characters of
// the program's own texts. Each writes into the caller's buffer and takes
// no memory.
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
// characters has_shift_jis knows in their two bytes (on Windows also any
// other that code page 932 has, for the system's own words), any other as
// '?'.
std::size_t shift_jis_of(std::u16string_view text, char* bytes, std::size_t room);

// `text` as EUC-JP, as shift_jis_of does: the same characters, each
// double-byte one moved from Shift_JIS to EUC-JP arithmetically (both
// encode JIS X 0208).
std::size_t euc_jp_of(std::u16string_view text, char* bytes, std::size_t room);

// Shift_JIS bytes (ASCII and double-byte JIS X 0208 characters, as
// shift_jis_of writes them) as EUC-JP, into `bytes` as above.
std::size_t euc_jp_of_shift_jis(std::string_view shift_jis, char* bytes, std::size_t room);

// UTF-8 `bytes` (a POSIX file name, say) as UTF-16 into `units` (at most
// `room`; a character that does not fit whole is left out, with all that
// follows). Each byte of a malformed, overlong or surrogate sequence
// becomes U+FFFD. Returns how many units.
std::size_t utf16_of_utf8(std::string_view bytes, char16_t* units, std::size_t room);
