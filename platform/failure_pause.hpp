// Keeping a failure readable for a user who started the program by a
// double-click: Windows then gives the run a console of its own and closes it
// the moment the program ends. After a failure in such a console the program
// asks for a key press, and waits for one for a bounded time.
#pragma once

#include <string_view>

// How long the prompt waits: long enough to read two lines and press a key,
// short enough that a scheduled task that got a console of its own ends in
// a minute rather than hanging.
inline constexpr unsigned FAILURE_PAUSE_SECONDS = 60;

// The process's console as the decision needs it.
struct ConsoleState {
    unsigned long processes_on_console; // 0 when the process has no console
    bool input_is_console;
    bool output_is_console;
    bool error_is_console;
};

// Whether to ask for a key: only after a failure (a nonzero status), only
// when this process is alone on its console (not started from a command
// prompt, a batch file or another program's console), and only when
// standard input, output and error all are that console (nothing
// redirected).
bool should_wait_for_key(int exit_status, const ConsoleState& console);

// One event from the console's input, as the wait needs it.
struct ConsoleInputEvent {
    bool key;      // a key event (not the mouse, focus, a menu or a resize)
    bool key_down; // for a key event: pressed, not released
};

// Whether an input event ends the wait: only a key going down. A key
// released (the Enter that started the program, say) or anything else the
// console reports does not, so the message stays until a key is pressed.
bool ends_the_wait(const ConsoleInputEvent& event);

#if defined(_WIN32)
// windows.h's INPUT_RECORD, named here without the rest of windows.h.
struct _INPUT_RECORD;

// What one record of the console's input is, as ends_the_wait needs it: a
// key event's own up or down, never another event's bytes read as one.
ConsoleInputEvent console_input_event(const _INPUT_RECORD& record);
#endif

// On Windows, when should_wait_for_key holds for this process: shows
// `prompt` (a whole line) on standard output, in the form that reads right
// there, and waits for a key press, at most FAILURE_PAUSE_SECONDS.
// Elsewhere, and otherwise, does nothing.
void pause_after_failure(int exit_status, std::u16string_view prompt);
