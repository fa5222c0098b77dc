#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The Windows codes that have an errno value of the same meaning (winerror.h).
struct WindowsCode {
    unsigned long code;
    int error;
};
constexpr WindowsCode WINDOWS_CODES[] = {
    {2, ENOENT},        // ERROR_FILE_NOT_FOUND
    {3, ENOENT},        // ERROR_PATH_NOT_FOUND
    {15, ENOENT},       // ERROR_INVALID_DRIVE
    {53, ENOENT},       // ERROR_BAD_NETPATH
    {67, ENOENT},       // ERROR_BAD_NET_NAME
    {5, EACCES},        // ERROR_ACCESS_DENIED
    {32, FILE_IN_USE},  // ERROR_SHARING_VIOLATION
    {33, FILE_IN_USE},  // ERROR_LOCK_VIOLATION
    {19, EROFS},        // ERROR_WRITE_PROTECT
    {39, ENOSPC},       // ERROR_HANDLE_DISK_FULL
    {112, ENOSPC},      // ERROR_DISK_FULL
    {8, ENOMEM},        // ERROR_NOT_ENOUGH_MEMORY
    {14, ENOMEM},       // ERROR_OUTOFMEMORY
    {4, EMFILE},        // ERROR_TOO_MANY_OPEN_FILES
    {206, ENAMETOOLONG}, // ERROR_FILENAME_EXCED_RANGE
    {6, EBADF},         // ERROR_INVALID_HANDLE
    {109, EPIPE},       // ERROR_BROKEN_PIPE
    {232, EPIPE},       // ERROR_NO_DATA: the pipe is being closed
    {223, EFBIG},       // ERROR_FILE_TOO_LARGE
};

// Copies ASCII or UTF-16 text into `units`, as much as fits.
template <typename Unit>
std::size_t copy_units(const Unit* text, std::size_t size, char16_t* units, std::size_t room)
{
    std::size_t count = 0;
    for (; count < size && count < room; ++count) {
        units[count] = static_cast<char16_t>(text[count]);
    }
    return count;
}

// `size` less the trailing line break, blanks and final period ("." or
// "。") that system texts end in.
std::size_t without_ending(const char16_t* units, std::size_t size)
{
    while (size > 0 && (units[size - 1] == u'\r' || units[size - 1] == u'\n' || units[size - 1] == u' ' ||
                        units[size - 1] == u'.' || units[size - 1] == u'\u3002')) {
        --size;
    }
    return size;
}

} // namespace

int error_of_windows_code(unsigned long code)
{
    for (const WindowsCode& known : WINDOWS_CODES) {
        if (known.code == code) {
            return known.error;
        }
    }
    return windows_error(code);
}

std::size_t system_words(int error, [[maybe_unused]] Language language, char16_t* units, std::size_t room)
{
    if (!is_windows_error(error)) {
        const char* const words = std::strerror(error);
        return without_ending(units, copy_units(words, std::strlen(words), units, room));
    }
#if defined(_WIN32)
    constexpr DWORD FLAGS = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    constexpr std::size_t MOST = 512;
    wchar_t words[MOST];
    const WORD asked = language == Language::japanese ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                                                      : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const DWORD code = windows_code(error);
    DWORD size = FormatMessageW(FLAGS, nullptr, code, asked, words, MOST, nullptr);
    if (size == 0) {
        // Windows in another language has only its own words.
        size = FormatMessageW(FLAGS, nullptr, code, 0, words, MOST, nullptr);
    }
    return without_ending(units, copy_units(words, size, units, room));
#else
    return 0;
#endif
}
