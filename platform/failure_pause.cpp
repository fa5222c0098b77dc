#include "platform/failure_pause.hpp"

#include "platform/interruption.hpp"
#include "platform/standard_stream.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

bool should_wait_for_key(int exit_status, const ConsoleState& console)
{
    return exit_status != 0 && console.processes_on_console == 1 && console.input_is_console &&
           console.output_is_console && console.error_is_console;
}

bool ends_the_wait(const ConsoleInputEvent& event)
{
    return event.key && event.key_down;
}

#if defined(_WIN32)

ConsoleInputEvent console_input_event(const INPUT_RECORD& record)
{
    const bool key = record.EventType == KEY_EVENT;
    return {key, key && record.Event.KeyEvent.bKeyDown != FALSE};
}

namespace {

bool is_console(DWORD which)
{
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

ConsoleState this_console()
{
    DWORD processes[2];
    return {GetConsoleProcessList(processes, 2), is_console(STD_INPUT_HANDLE), is_console(STD_OUTPUT_HANDLE),
            is_console(STD_ERROR_HANDLE)};
}

// Waits until a key goes down on the console's input, a request to stop
// comes (Ctrl-C, a closed window), or the time is up.
void wait_for_key(HANDLE input)
{
    FlushConsoleInputBuffer(input); // keys pressed before the prompt do not count
    const DWORD start = GetTickCount();
    const DWORD limit = FAILURE_PAUSE_SECONDS * 1000;
    const HANDLE stop = static_cast<HANDLE>(stop_event());
    const HANDLE either[] = {input, stop};
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= limit || interrupted() ||
            WaitForMultipleObjects(stop != nullptr ? 2 : 1, either, FALSE, limit - waited) != WAIT_OBJECT_0) {
            return;
        }
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(input, &record, 1, &count)) {
            return;
        }
        if (count == 1 && ends_the_wait(console_input_event(record))) {
            return;
        }
    }
}

} // namespace

void pause_after_failure(int exit_status, std::u16string_view prompt)
{
    if (!should_wait_for_key(exit_status, this_console())) {
        return;
    }
    // Ctrl-C at the prompt ends the process at once, with this status.
    note_run_finished(exit_status);
    write_text_within(stdout, prompt, STALLED_STREAM_MS);
    wait_for_key(GetStdHandle(STD_INPUT_HANDLE));
}

#else

void pause_after_failure(int, std::u16string_view)
{
}

#endif
