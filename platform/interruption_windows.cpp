#if defined(_WIN32)

#include "platform/interruption.hpp"

#include "platform/console_events.hpp"

#include <atomic>
#include <cstdlib>
#include <windows.h>

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<int> finished_status{0};

// Runs on a thread of the system's. It records the request; the run sees
// it at its next block, cuts dat.txt back and ends the process, which also
// ends this wait. If the run has not done so in time (blocked on a pipe,
// say), or has already finished and waits at the key prompt, the handler
// ends the process itself, never with status 0 (the system's default
// action would give 0 under wine).
BOOL WINAPI on_console_event(DWORD event)
{
    const ConsoleEventHandling handling = handling_of_console_event(event);
    if (!handling.stops_the_run) {
        return FALSE;
    }
    stop_requested.store(true);
    if (ending_after_console_event(finished_status.load()).waits_first) {
        Sleep(handling.wait_ms);
    }
    // Asked again after the wait: a run that failed meanwhile and now waits
    // at the key prompt ends with the status its message goes with.
    ExitProcess(static_cast<UINT>(ending_after_console_event(finished_status.load()).exit_status));
}

} // namespace

void watch_for_interruption()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void note_run_finished(int exit_status)
{
    finished_status.store(exit_status);
}

bool interrupted()
{
    return stop_requested.load(std::memory_order_relaxed);
}

void end_interrupted_run()
{
    // exit flushes the C streams and ends the process, and with it the
    // handler's wait.
    std::exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

#endif
