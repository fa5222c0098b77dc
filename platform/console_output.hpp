// The form in which text reads right where it lands, for standard output and
// error: Shift_JIS bytes by default (files, pipes and the tools that read
// them rely on exactly those), UTF-8 or EUC-JP on a terminal whose
// character set is that, and UTF-16 through the console's own call on a
// Windows console, whatever its code page.
#pragma once

#include "platform/language.hpp"

#include <cstdio>
#include <string_view>

enum class ConsoleForm {
    shift_jis,      // bytes as they are: a file, a pipe, a Shift_JIS terminal
    utf8,           // bytes: a terminal whose character set is UTF-8
    euc_jp,         // bytes: a terminal whose character set is EUC-JP
    other_terminal, // a terminal that shows no Japanese we know of: Japanese
                    // lines are said in English there; the start and
                    // progress messages, which have only their Japanese
                    // form, go as Shift_JIS, as they always have
    windows_wide,   // UTF-16 through WriteConsoleW: a Windows console
};

// The character set that a locale name gives (the part after '.', up to
// '@': "ja_JP.UTF-8", "ja_JP.eucJP", "ja_JP.SJIS"), or the one the system
// reports for an installed locale (nl_langinfo(CODESET)), as one of the
// terminal forms: utf8, euc_jp, shift_jis (Shift_JIS, SJIS, CP932,
// Windows-31J, PCK), other_terminal for any other or none. Case, '-' and
// '_' do not matter.
ConsoleForm form_of_codeset(std::string_view codeset);

// The form for a stream: a Windows console (GetConsoleMode succeeds) takes
// the wide form; anything that is not a terminal Shift_JIS; a terminal the
// form of its character set: the installed locale's (`installed_codeset`,
// nullptr when setlocale could not load the locale), else the one that
// the locale's name (`locale_name`: LC_ALL, LC_CTYPE or LANG, the first
// set) spells, so that a UTF-8 terminal reads right where the Japanese
// locale is not installed (ssh, containers).
ConsoleForm choose_console_form(bool windows_console, bool terminal, std::string_view locale_name,
                                const char* installed_codeset);

// The form for `stream`, this process's standard output or error, found
// out as choose_console_form needs it. On POSIX, when the stream is a
// terminal, this sets the process's LC_CTYPE from the environment (and no
// other locale category, so nothing about numbers changes).
ConsoleForm stream_form(std::FILE* stream);


// The language a line in `language` is said in on `stream`: English where
// Japanese cannot be read (ConsoleForm::other_terminal), else `language`.
Language readable_language(Language language, std::FILE* stream);
