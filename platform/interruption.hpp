// A request to stop the run from outside: Ctrl-C, a closed terminal or
// console window, a logoff or a shutdown. The request is only recorded when
// it comes; the run looks at the record at points where it can stop with
// whole lines on disk, says what it left, and then ends the way the request
// asks.
#pragma once

// Starts recording requests to stop. Call once, before any file is opened.
// POSIX: SIGINT, SIGTERM and SIGHUP get a handler that records the signal,
// installed without SA_RESTART so that a blocked open, read or write returns
// EINTR; a signal that was ignored when the program started (nohup, a
// script's background job) stays ignored. Windows: a console control
// handler (see console_events.hpp for what it does with each event).
void watch_for_interruption();

// Whether a request to stop has come. One load: cheap enough for every
// block of samples and every call that came back with EINTR.
bool interrupted();

// Records that the run has finished with `exit_status` (nonzero: a failure,
// already reported) before the program waits at the key prompt, so that a
// request to stop that comes then ends the process at once with that
// status. Windows only; elsewhere it does nothing.
void note_run_finished(int exit_status);

// Ends the process as the request asks, after flushing the C streams.
// POSIX: the signal's default action is restored and the signal raised
// again, so that a shell sees death by that signal (and stops a loop).
// Windows: exit status STATUS_CONTROL_C_EXIT, as the default handler gives.
// Only called once interrupted() holds; never returns.
[[noreturn]] void end_interrupted_run();
