// How Windows bounds the write of a line, which the system cannot give a
// time limit of its own: a helper thread makes the write, from its own copy
// of the bytes, while the caller waits for it at most the line's wait and
// then goes on, leaving a write that never returns to the thread. Pure
// decisions, tested as tables on every platform (bounded_write_test.cpp).
#pragma once

#include "platform/standard_stream.hpp"

#include <cstddef>

// How many writes may be under way at once; each keeps its copy of the
// bytes until it returns, never freed (it may outlive the run).
inline constexpr std::size_t HELPER_WRITES = 4;

// A wait with no time limit (Windows' INFINITE).
inline constexpr unsigned long NO_TIME_LIMIT = 0xFFFFFFFFul;

// How long a line may wait: `wait_ms` (standard_stream.hpp; a negative
// other than WAIT_UNTIL_STOPPED as 0), or, for WAIT_UNTIL_STOPPED, with no
// time limit but only until a request to stop.
struct HelperWait {
    unsigned long ms;
    bool ends_on_stop;
};
constexpr HelperWait helper_wait(int wait_ms)
{
    if (wait_ms == WAIT_UNTIL_STOPPED) {
        return {NO_TIME_LIMIT, true};
    }
    return {wait_ms < 0 ? 0ul : static_cast<unsigned long>(wait_ms), false};
}

enum class LineWrite {
    by_helper,      // the helper writes; the caller waits HelperWait
    on_this_thread, // a file on disk, console text, or no thread could be made: the caller writes
    given_up,       // nothing is written
};

// Which way a line goes, asked in this order: is the stream there
// (`stream_open`); has a stop already ended a wait until stopped
// (`stop_came`); can a write to it wait (`may_stall`: a pipe or a console
// can, a file on disk takes a line at once) with a time limit (`bounded`:
// console text, which waits until a stop, is written on the caller's
// thread, since a thread a message would cost about a millisecond under
// wine, and the console handler ends a run whose write waits for good);
// is a copy free for the bytes (`copy_free`: none is while HELPER_WRITES
// earlier lines wait on streams that took nothing); did the helper start
// (`helper_started`).
constexpr LineWrite line_write_way(bool stream_open, bool stop_came, bool may_stall, bool bounded, bool copy_free,
                                   bool helper_started)
{
    if (!stream_open || stop_came) {
        return LineWrite::given_up;
    }
    if (!may_stall || !bounded) {
        return LineWrite::on_this_thread;
    }
    if (!copy_free) {
        return LineWrite::given_up;
    }
    return helper_started ? LineWrite::by_helper : LineWrite::on_this_thread;
}
