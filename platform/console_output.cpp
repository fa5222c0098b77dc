/*
 * Finds the form for a stream in two steps: stream_form gathers facts from the system, and
 * choose_console_form turns them into a ConsoleForm without asking the system anything.
 * form_of_codeset matches names for both the installed locale's codeset and the one spelled in a
 * locale name. readable_language runs stream_form on each call, so on a POSIX terminal it sets
 * LC_CTYPE too.
 */
#include "platform/console_output.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#include <unistd.h>
#endif

ConsoleForm form_of_codeset(std::string_view codeset)
{
    // Lower case, without '-' and '_': "UTF-8", "utf8" and "Shift_JIS" spelled
    // as the system or the user may spell them.
    char folded[32];
    std::size_t size = 0;
    for (const char c : codeset) {
        if (c == '-' || c == '_') {
            continue;
        }
        // The longest name matched below has 10 characters, so a 33rd kept character already rules
        // out a match; returning here also keeps the write inside the buffer.
        if (size == sizeof folded) {
            return ConsoleForm::other_terminal;
        }
        folded[size++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view name(folded, size);
    if (name == "utf8") {
        return ConsoleForm::utf8;
    }
    if (name == "eucjp" || name == "ujis") {
        return ConsoleForm::euc_jp;
    }
    if (name == "shiftjis" || name == "sjis" || name == "cp932" || name == "windows31j" || name == "pck") {
        return ConsoleForm::shift_jis;
    }
    return ConsoleForm::other_terminal;
}

ConsoleForm choose_console_form(bool windows_console, bool terminal, std::string_view locale_name,
                                const char* installed_codeset)
{
    // Tested before `terminal`, because the Windows stream_form passes false there even for a
    // console.
    if (windows_console) {
        return ConsoleForm::windows_wide;
    }
    if (!terminal) {
        return ConsoleForm::shift_jis;
    }
    if (installed_codeset != nullptr) {
        return form_of_codeset(installed_codeset);
    }
    const std::size_t dot = locale_name.find('.');
    if (dot == std::string_view::npos) {
        return ConsoleForm::other_terminal;
    }
    const std::string_view codeset = locale_name.substr(dot + 1);
    // "ja_JP.eucJP@x" arrives here as "eucJP@x" and is cut to "eucJP"; without an '@', find gives
    // npos and substr keeps everything.
    return form_of_codeset(codeset.substr(0, codeset.find('@')));
}

#if defined(_WIN32)

ConsoleForm stream_form(std::FILE* stream)
{
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const bool console = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
    return choose_console_form(console, false, "", nullptr);
}

#else

ConsoleForm stream_form(std::FILE* stream)
{
    if (isatty(fileno(stream)) == 0) {
        return choose_console_form(false, false, "", nullptr);
    }
    // The name the character set comes from, as setlocale looks for it.
    const char* locale_name = "";
    // An empty variable counts as unset: with LC_ALL="" and LANG="ja_JP.UTF-8", LANG gives the
    // name.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* const value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale_name = value;
            break;
        }
    }
    // Only the character set: numbers and messages keep the C locale.
    const bool installed = std::setlocale(LC_CTYPE, "") != nullptr;
    // nl_langinfo describes the locale now in force, so it is asked only after setlocale has
    // succeeded; after a failure it would describe the old locale, and nullptr lets the name
    // decide instead.
    return choose_console_form(false, true, locale_name, installed ? nl_langinfo(CODESET) : nullptr);
}

#endif


Language readable_language(Language language, std::FILE* stream)
{
    return stream_form(stream) == ConsoleForm::other_terminal ? Language::english : language;
}
