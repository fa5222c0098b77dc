#include "platform/console_events.hpp"

#if defined(_WIN32)
#include <windows.h>
// The header spells these numbers out so that it needs no windows.h; a mismatch stops the Windows
// build here.
static_assert(CONSOLE_CTRL_C == CTRL_C_EVENT && CONSOLE_CTRL_BREAK == CTRL_BREAK_EVENT &&
              CONSOLE_CLOSE == CTRL_CLOSE_EVENT && CONSOLE_LOGOFF == CTRL_LOGOFF_EVENT &&
              CONSOLE_SHUTDOWN == CTRL_SHUTDOWN_EVENT && CONSOLE_CONTROL_C_EXIT == STATUS_CONTROL_C_EXIT);
#endif

ConsoleEventHandling handling_of_console_event(unsigned long event)
{
    switch (event) {
    case CONSOLE_CTRL_C:
    case CONSOLE_CTRL_BREAK:
        return {true, KEYBOARD_WAIT_MS};
    case CONSOLE_CLOSE:
    case CONSOLE_LOGOFF:
    case CONSOLE_SHUTDOWN:
        return {true, CLOSING_WAIT_MS};
    default:
        return {false, 0};
    }
}

bool handler_says_stop_line(bool has_line, LastLineClaim& claim)
{
    return has_line && claim.take();
}

ConsoleEventEnding ending_after_console_event(int finished_status)
{
    if (finished_status != 0) {
        return {false, static_cast<unsigned long>(finished_status)};
    }
    return {true, CONSOLE_CONTROL_C_EXIT};
}
