#if !defined(_WIN32)

#include "platform/interruption.hpp"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal that came, or 0.
volatile std::sig_atomic_t received_signal = 0;

bool last_line_taken = false;

extern "C" void record_signal(int signal_number)
{
    if (received_signal == 0) {
        received_signal = signal_number;
    }
}

} // namespace

void watch_for_interruption()
{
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
    // One thread: nothing else can say the last line.
    const bool first = !last_line_taken;
    last_line_taken = true;
    return first;
}

void keep_stop_line(std::FILE*, std::u16string_view)
{
}

void note_run_finished(int)
{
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
