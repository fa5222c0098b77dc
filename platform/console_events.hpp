// What the program does with each Windows console control event. A pure
// decision, so that it can be checked on every platform; the handler that
// follows it lives in interruption_windows.cpp.
#pragma once

#include <atomic>

// The control events as Windows numbers them (wincon.h).
inline constexpr unsigned long CONSOLE_CTRL_C = 0;
inline constexpr unsigned long CONSOLE_CTRL_BREAK = 1;
inline constexpr unsigned long CONSOLE_CLOSE = 2;
inline constexpr unsigned long CONSOLE_LOGOFF = 5;
inline constexpr unsigned long CONSOLE_SHUTDOWN = 6;

// Windows ends the process a few seconds after a close, logoff or shutdown
// event whatever the handler does (about 5 s); the run must have cut
// dat.txt back and ended before then.
inline constexpr unsigned CLOSING_WAIT_MS = 4000;
// After Ctrl-C or Ctrl-Break the run ends within a block; a run blocked on
// a pipe that never delivers is ended by the handler itself (ExitProcess)
// after this long, so that Ctrl-C always ends the program.
inline constexpr unsigned KEYBOARD_WAIT_MS = 2000;
// A run at the key prompt ends itself when a request to stop comes; the
// handler ends it after this long if it has not.
inline constexpr unsigned PROMPT_ENDS_ITSELF_MS = 1000;

struct ConsoleEventHandling {
    bool stops_the_run; // recorded as a request to stop
    // How long the handler waits for the run to end the process itself
    // before it ends the process (ExitProcess, with the status
    // ending_after_console_event gives). 0 when the event is not ours.
    unsigned wait_ms;
};

// Ctrl-C and Ctrl-Break stop the run and wait KEYBOARD_WAIT_MS; closing the
// console, logoff and shutdown stop it and wait CLOSING_WAIT_MS; any other
// event is left to the next handler.
ConsoleEventHandling handling_of_console_event(unsigned long event);

// STATUS_CONTROL_C_EXIT, the status of a process that Ctrl-C ended.
inline constexpr unsigned long CONSOLE_CONTROL_C_EXIT = 0xC000013A;

// How the handler of an event that stops the run ends the process when the
// run has not ended it first, given the status of a run that has already
// finished (0 while it has not): 1 for a run that finished with a failure
// and now waits at the key prompt (which ends at once, nothing being left
// to clean up), else STATUS_CONTROL_C_EXIT after the wait (a run blocked on
// a stalled pipe, say). Never 0: the system's default action would end the
// process with 0 under wine, and an interrupted run is no success.
struct ConsoleEventEnding {
    bool waits_first; // waits the event's wait_ms before ending the process
    unsigned long exit_status;
};
ConsoleEventEnding ending_after_console_event(int finished_status);

// Who says a run's last line (its failure, or what a stop left): the run as
// it ends, or Windows' console handler when it ends a run that did not end
// by itself in time. Whichever asks first says it and the other says
// nothing, so that no run ends with two last lines. Safe to ask from two
// threads at once.
class LastLineClaim {
public:
    // True to the first caller only.
    bool take() { return !taken_.exchange(true); }

private:
    std::atomic<bool> taken_{false};
};

// Whether the console handler, ending a run itself, says the stop line it
// planned from the run's published progress: only when it has one and
// claims the last line first (the run may have said its own during the
// handler's wait). Without a line it claims nothing.
bool handler_says_stop_line(bool has_line, LastLineClaim& claim);
