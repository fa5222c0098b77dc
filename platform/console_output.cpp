#include "platform/console_output.hpp"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace {

// Whether a character set's name is UTF-8's, however it is spelled.
bool names_utf8(std::string_view codeset)
{
    std::string lower;
    for (const char c : codeset) {
        lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == "utf-8" || lower == "utf8";
}

} // namespace

ConsoleForm choose_console_form(bool windows_console, bool terminal, std::string_view codeset)
{
    if (windows_console) {
        return ConsoleForm::windows_wide;
    }
    return terminal && names_utf8(codeset) ? ConsoleForm::utf8 : ConsoleForm::shift_jis;
}

#if defined(_WIN32)

ConsoleForm stream_form(std::FILE* stream)
{
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const bool console = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
    return choose_console_form(console, false, "");
}

#else

ConsoleForm stream_form(std::FILE* stream)
{
    if (isatty(fileno(stream)) == 0) {
        return choose_console_form(false, false, "");
    }
    // Only the character set: numbers and messages keep the C locale.
    std::setlocale(LC_CTYPE, "");
    return choose_console_form(false, true, nl_langinfo(CODESET));
}

#endif

ConsoleForm standard_output_form()
{
    return stream_form(stdout);
}

std::u16string console_units(std::initializer_list<ConsoleText> parts)
{
    std::u16string units;
    for (const ConsoleText& part : parts) {
        units += part.utf16;
    }
    return units;
}

void show_on_console(ConsoleForm form, std::initializer_list<ConsoleText> parts)
{
#if defined(_WIN32)
    if (form == ConsoleForm::windows_wide) {
        const std::u16string units = console_units(parts);
        DWORD written = 0;
        // char16_t and wchar_t are both UTF-16 code units on Windows.
        WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), reinterpret_cast<const wchar_t*>(units.data()),
                      static_cast<DWORD>(units.size()), &written, nullptr);
        return;
    }
#endif
    for (const ConsoleText& part : parts) {
        const std::string_view bytes = form == ConsoleForm::utf8 ? part.utf8 : part.shift_jis;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
    std::fflush(stdout);
}
