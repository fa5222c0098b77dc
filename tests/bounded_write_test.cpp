// The decisions of a line's bounded write and of the line break of the
// program's own lines, as tables: pure, so tested on every platform.

#include "platform/bounded_write.hpp"
#include "platform/line_ending.hpp"
#include "platform/standard_stream.hpp"

#include <gtest/gtest.h>

TEST(BoundedWrite, TheCallerWaitsTheLinesWaitOrUntilAStop)
{
    const struct {
        const char* name;
        int wait_ms;
        HelperWait wait;
    } rows[] = {
        {"a line of the program's own", STALLED_STREAM_MS, {1000, false}},
        {"no wait at all", 0, {0, false}},
        {"console text, until a stop", WAIT_UNTIL_STOPPED, {NO_TIME_LIMIT, true}},
        {"a negative wait as none", -7, {0, false}},
    };
    for (const auto& row : rows) {
        const HelperWait wait = helper_wait(row.wait_ms);
        EXPECT_EQ(wait.ms, row.wait.ms) << row.name;
        EXPECT_EQ(wait.ends_on_stop, row.wait.ends_on_stop) << row.name;
    }
}

TEST(BoundedWrite, ALineGoesByTheHelperWhereItCan)
{
    constexpr LineWrite HELPER = LineWrite::by_helper;
    constexpr LineWrite HERE = LineWrite::on_this_thread;
    constexpr LineWrite NONE = LineWrite::given_up;
    const struct {
        const char* name;
        bool stream_open, stop_came, may_stall, bounded, copy_free, helper_started;
        LineWrite way;
    } rows[] = {
        {"the usual line to a pipe or a console", true, false, true, true, true, true, HELPER},
        {"no thread could be made: written here, unbounded", true, false, true, true, true, false, HERE},
        {"every copy held by a write that never returned", true, false, true, true, false, false, NONE},
        {"a line to a file on disk, which never holds it: written here", true, false, false, true, false, false, HERE},
        {"console text, which waits until a stop: written here", true, false, true, false, false, false, HERE},
        {"a stop already ended a wait until stopped", true, true, true, false, false, false, NONE},
        {"no stream", false, false, true, true, false, false, NONE},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(line_write_way(row.stream_open, row.stop_came, row.may_stall, row.bounded, row.copy_free,
                                 row.helper_started),
                  row.way)
            << row.name;
    }
}

TEST(LineEnding, TheProgramsOwnLinesEndAsTheSystemsDo)
{
    EXPECT_TRUE(line_break_of(LineSystem::posix) == u"\n");
    EXPECT_TRUE(line_break_of(LineSystem::windows) == u"\r\n");
#if defined(_WIN32)
    EXPECT_TRUE(SYSTEM_LINE_BREAK == u"\r\n");
#else
    EXPECT_TRUE(SYSTEM_LINE_BREAK == u"\n");
#endif
}
