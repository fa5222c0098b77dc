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
// script's background job) stays ignored. Once one has come, SIGALRM
// (until then at its default action, and unblocked whatever mask the
// parent passed on) breaks every blocked call every 50 ms, so that a call
// that started just after a look at interrupted() (too late for the signal
// to break it) still returns. Windows: a console control handler (see
// console_events.hpp for what it does with each event).
void watch_for_interruption();

// Whether a request to stop has come. One load: cheap enough for every
// block of samples and every call that came back with EINTR.
bool interrupted();

// Whether the caller is the one to say the run's last line (its failure or
// what a stop left): true once, to the run or to Windows' console handler
// when that ends a run that did not end by itself in time, whichever asks
// first, so that no run ends with two last lines.
bool take_last_line();

// Publishes what the run has done (run_ending.hpp), for Windows' console
// handler, which plans and says what a stop leaves from it when it ends a
// run that did not end itself in time. Elsewhere it does nothing.
struct Progress;
void publish_progress(const Progress& progress);

// Whether anything reads what publish_progress publishes: true on Windows.
// Where nothing does, the run counts the samples that reached dat.txt (a
// scan of what it gathered) only as it ends.
bool progress_is_read();

// Windows: an event that is set once a request to stop has come, so that a
// wait of the program's own (the key prompt) ends on it and the program
// ends itself, on its own thread. Elsewhere nullptr.
void* stop_event();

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
