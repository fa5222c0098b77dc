#if !defined(_WIN32)

#include "platform/interruption.hpp"

#include "platform/console_events.hpp"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal that came, or 0.
volatile std::sig_atomic_t received_signal = 0;

LastLineClaim last_line;

// Wakes every wait of the program once a stop has come: a signal that
// lands between a look at interrupted() and the call that then blocks
// (an open, read or write of a FIFO that nobody serves) is taken by the
// handler before the call starts, and could not break it. This timer
// sends WAKE_SIGNAL, which breaks any such call (its handler does nothing,
// without SA_RESTART), every WAKE_NS until the process ends, so that the
// call returns EINTR and the run sees the stop.
constexpr int WAKE_SIGNAL = SIGALRM;
constexpr long WAKE_NS = 50'000'000;
timer_t wake_timer{};
bool wake_timer_made = false;

extern "C" void wake(int)
{
}

extern "C" void record_signal(int signal_number)
{
    if (received_signal == 0) {
        received_signal = signal_number;
        // Only now does WAKE_SIGNAL get its handler, so that until a stop
        // it keeps its default action. Both calls are async-signal-safe.
        struct sigaction action {};
        action.sa_handler = wake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a blocked call returns EINTR
        if (wake_timer_made && sigaction(WAKE_SIGNAL, &action, nullptr) == 0) {
            const itimerspec every = {{0, WAKE_NS}, {0, WAKE_NS}};
            timer_settime(wake_timer, 0, &every, nullptr);
        }
    }
}

// Makes the wake-up timer, stopped; without it a stop still works, with
// the window above open. Its signal is unblocked: a parent's signal mask
// is inherited through exec, and a blocked wake-up would stay pending.
void make_wake_timer()
{
    sigset_t wake_only;
    sigemptyset(&wake_only);
    sigaddset(&wake_only, WAKE_SIGNAL);
    sigprocmask(SIG_UNBLOCK, &wake_only, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = WAKE_SIGNAL;
    wake_timer_made = timer_create(CLOCK_MONOTONIC, &event, &wake_timer) == 0;
}

} // namespace

void watch_for_interruption()
{
    make_wake_timer();
    for (const int signal_number : STOP_SIGNALS) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = record_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: blocked calls return EINTR
        sigaction(signal_number, &action, nullptr);
    }
}

bool take_last_line()
{
    return last_line.take();
}

void publish_progress(const Progress&)
{
}

bool progress_is_read()
{
    return false;
}

void note_run_finished(int)
{
}

void* stop_event()
{
    return nullptr;
}

bool interrupted()
{
    return received_signal != 0;
}

void end_interrupted_run()
{
    const int signal_number = received_signal;
    std::fflush(nullptr);
    std::signal(signal_number, SIG_DFL);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    std::raise(signal_number);
    // Not reached while the default action ends the process; a shell's
    // convention if something kept the signal from doing so.
    _exit(128 + signal_number);
}

#endif
