// The line break of the program's own lines (failures, warnings, what a
// stop left) on standard output and error alike: the system's, CR LF on
// Windows and LF elsewhere. Each line is made with it; nothing rewrites
// text on its way out. dat.txt's lines and the console texts of the
// established format keep their CR LF everywhere (convert/line_break.hpp).
#pragma once

#include <string_view>

enum class LineSystem { posix, windows };

constexpr std::u16string_view line_break_of(LineSystem system)
{
    return system == LineSystem::windows ? std::u16string_view(u"\r\n") : std::u16string_view(u"\n");
}

#if defined(_WIN32)
inline constexpr LineSystem THIS_SYSTEM = LineSystem::windows;
#else
inline constexpr LineSystem THIS_SYSTEM = LineSystem::posix;
#endif

inline constexpr std::u16string_view SYSTEM_LINE_BREAK = line_break_of(THIS_SYSTEM);
