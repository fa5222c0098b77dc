// The working directory, as a line can show it.
#pragma once

#include <cstddef>

// The working directory's full name as UTF-16 into `units` (at most
// `room`): Windows' own wide name; on POSIX its bytes read as UTF-8.
// Returns how many units; 0 when the system could not tell (a folder that
// was removed, a name longer than the system gives). Takes no memory.
std::size_t working_folder(char16_t* units, std::size_t room);
