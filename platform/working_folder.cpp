#include "platform/working_folder.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/text_encoding.hpp"

#include <climits>
#include <string_view>
#include <unistd.h>
#endif

std::size_t working_folder(char16_t* units, std::size_t room)
{
#if defined(_WIN32)
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // The length it needs, if it did not fit: then nothing is given.
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(room), reinterpret_cast<wchar_t*>(units));
    return length < room ? length : 0;
#else
    char name[PATH_MAX];
    if (getcwd(name, sizeof name) == nullptr) {
        return 0;
    }
    return utf16_of_utf8(std::string_view(name), units, room);
#endif
}
