// Why a call to the system failed, as every platform call here gives it:
// 0 for no failure, else an errno value, or on Windows, for a Windows
// error that has no errno value of the same meaning, windows_error(code),
// which keeps the system's own number for the line that reports it.
#pragma once

#include "platform/language.hpp"

#include <cstddef>
#include <string_view>

// A Windows error code as a failure: negative, so never an errno value.
inline constexpr int windows_error(unsigned long code)
{
    return -static_cast<int>(code & 0x7FFFFFFF);
}
inline constexpr bool is_windows_error(int error)
{
    return error < 0;
}
inline constexpr unsigned long windows_code(int error)
{
    return static_cast<unsigned long>(-error);
}

// Another program holds the file open and lets no one else in the way
// asked (Windows: a sharing or lock violation, as a logger or a
// spreadsheet holds its file).
inline constexpr int FILE_IN_USE = windows_error(32); // ERROR_SHARING_VIOLATION

// The failure for a Windows error code (GetLastError's): the errno value of
// the same meaning where there is one (a missing file, access denied, a
// full disk, a closed pipe, a file too large ...), FILE_IN_USE for a
// sharing or lock violation, windows_error(code) for any other. A folder
// opened as a file gives access denied; the caller, which knows the name,
// tells that case apart. Pure: the same on every platform.
int error_of_windows_code(unsigned long code);

// The system's own words for `error`, without a final period or line
// break, as UTF-16 into `units` (at most `room`; what does not fit is
// left out): the C library's (strerror) for an errno value; for a Windows
// error, FormatMessageW's in `language` where Windows has them, else in the
// user's interface language. Returns how many units; 0 when the system has
// no words for it. Takes no memory.
std::size_t system_words(int error, Language language, char16_t* units, std::size_t room);
