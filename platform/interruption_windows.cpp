#if defined(_WIN32)

#include "platform/interruption.hpp"

#include "convert/run_ending.hpp"
#include "platform/console_events.hpp"
#include "platform/standard_stream.hpp"

#include <atomic>
#include <cstdlib>
#include <windows.h>

namespace {

std::atomic<bool> stop_requested{false};
// Set with stop_requested, for the key prompt's wait to end on.
HANDLE stop_requested_event = nullptr;
std::atomic<int> finished_status{0};
LastLineClaim last_line;

// What the run has done, as it last published it: the run writes it on its
// thread, the handler reads it on the system's: `version` is odd while a
// write is under way, and a read that saw it change reads again.
struct Published {
    std::atomic<unsigned> version{0};
    Progress progress;
};
Published published;

// Says the line a stop leaves, planned from the published progress as the
// run would plan it, if there is one and nothing else has said the last
// line. A write to a pipe under way may have reached its reader in part.
void say_stop_line()
{
    Progress progress;
    bool read = false;
    for (int tries = 0; tries < 100 && !read; ++tries) {
        const unsigned before = published.version.load();
        if (before % 2 == 0) {
            progress = published.progress;
            read = published.version.load() == before;
        }
        if (!read) {
            Sleep(1);
        }
    }
    const Plan plan = plan_ending(progress, STOPPED, {}, Stop::from_outside);
    std::FILE* const stream = read && plan.line != nullptr ? stream_of(progress.outlet) : nullptr;
    if (handler_says_stop_line(stream != nullptr, last_line)) {
        write_line_within(stream, said_line(plan, progress.language).view());
    }
}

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
    if (stop_requested_event != nullptr) {
        SetEvent(stop_requested_event);
    }
    // A run at the key prompt ends itself on the event, from its own thread
    // (32-bit wine has crashed now and then when a handler's ExitProcess
    // met that wait); the handler ends it only if it has not, a moment on.
    const ConsoleEventEnding first = ending_after_console_event(finished_status.load());
    Sleep(first.waits_first ? handling.wait_ms : PROMPT_ENDS_ITSELF_MS);
    // Asked again after the wait: a run that failed meanwhile and now waits
    // at the key prompt ends with the status its message goes with. A run
    // still under way ends with the line a stop leaves, as it would have
    // said it itself.
    const ConsoleEventEnding ending = ending_after_console_event(finished_status.load());
    if (ending.exit_status == CONSOLE_CONTROL_C_EXIT) {
        say_stop_line();
    }
    ExitProcess(static_cast<UINT>(ending.exit_status));
}

} // namespace

void watch_for_interruption()
{
    stop_requested_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void* stop_event()
{
    return stop_requested_event;
}

bool take_last_line()
{
    return last_line.take();
}

void publish_progress(const Progress& progress)
{
    const unsigned version = published.version.load();
    published.version.store(version + 1);
    published.progress = progress;
    published.version.store(version + 2);
}

bool progress_is_read()
{
    return true;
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
