// The program's console text on standard output, in the form that reads
// right where it lands: Shift_JIS bytes by default (files, pipes and the
// tools that read them rely on exactly those), UTF-8 on a terminal whose
// locale is UTF-8, and UTF-16 through the console's own call on a Windows
// console, whatever its code page.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

// One text in each form it may be shown in.
struct ConsoleText {
    std::string_view shift_jis;
    std::string_view utf8;
    std::u16string_view utf16;
};

enum class ConsoleForm {
    shift_jis,    // bytes as they are: a file, a pipe, any other terminal
    utf8,         // bytes: a terminal whose locale's character set is UTF-8
    windows_wide, // UTF-16 through WriteConsoleW: a Windows console
};

// The form for standard output: a Windows console (GetConsoleMode succeeds)
// takes the wide form; otherwise a terminal whose locale's character set
// (`codeset`, as nl_langinfo(CODESET) names it) is UTF-8 takes UTF-8;
// everything else Shift_JIS.
ConsoleForm choose_console_form(bool windows_console, bool terminal, std::string_view codeset);

// The form for `stream`, this process's standard output or error, found
// out as choose_console_form needs it. On POSIX, when the stream is a
// terminal, this sets the process's LC_CTYPE from the environment (and no
// other locale category, so nothing about numbers changes).
ConsoleForm stream_form(std::FILE* stream);

// The form for standard output.
ConsoleForm standard_output_form();

// The UTF-16 units that a Windows console is given for the parts, all of
// them, in order: what show_on_console writes there in one call.
std::u16string console_units(std::initializer_list<ConsoleText> parts);

// Writes the parts one after another to standard output in `form`, and
// makes them show at once. Failures are ignored: console text never changes
// the run.
void show_on_console(ConsoleForm form, std::initializer_list<ConsoleText> parts);
