#include "platform/console_events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace {

struct EventCase {
    const char* name;
    unsigned long event; // as Windows numbers it
    bool stops_the_run;
    unsigned wait_ms;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleEvents : public testing::TestWithParam<EventCase> {};

// The Windows handler stops the run on each event a person or the system
// sends to end the program, and waits for it no longer than Windows lets a
// closing console wait (about 5 s).
TEST_P(ConsoleEvents, StopTheRunAndWaitWithinWhatWindowsAllows)
{
    const ConsoleEventHandling handling = handling_of_console_event(GetParam().event);
    EXPECT_EQ(handling.stops_the_run, GetParam().stops_the_run);
    EXPECT_EQ(handling.wait_ms, GetParam().wait_ms);
    EXPECT_LT(handling.wait_ms, 5000u);
}

INSTANTIATE_TEST_SUITE_P(Basic, ConsoleEvents,
                         testing::Values(EventCase{"CtrlC", 0, true, 2000}, EventCase{"CtrlBreak", 1, true, 2000},
                                         EventCase{"CloseWindow", 2, true, 4000}, EventCase{"Logoff", 5, true, 4000},
                                         EventCase{"Shutdown", 6, true, 4000}),
                         [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

// Numbers Windows does not use for these events are left to the next
// handler: nothing is recorded and nothing waits.
INSTANTIATE_TEST_SUITE_P(Unknown, ConsoleEvents,
                         testing::Values(EventCase{"Three", 3, false, 0}, EventCase{"Four", 4, false, 0},
                                         EventCase{"Seven", 7, false, 0}),
                         [](const testing::TestParamInfo<EventCase>& p) { return p.param.name; });

// When the run has not ended the process itself within the wait, the
// handler does, and never with 0: an interrupted run is no success, nor is
// a failure already reported at the key prompt, which ends at once.
TEST(ConsoleEventEnding, IsNeverASuccess)
{
    const struct {
        int finished_status;
        bool waits_first;
        unsigned long exit_status;
    } cases[] = {
        {0, true, 0xC000013A}, // still running (blocked on a pipe, say)
        {1, false, 1},         // failed, waiting at the key prompt
    };
    for (const auto& c : cases) {
        const ConsoleEventEnding ending = ending_after_console_event(c.finished_status);
        EXPECT_EQ(ending.waits_first, c.waits_first) << c.finished_status;
        EXPECT_EQ(ending.exit_status, c.exit_status) << c.finished_status;
        EXPECT_NE(ending.exit_status, 0u) << c.finished_status;
    }
}

// Two askers at once: this thread and another.
struct Race {
    LastLineClaim claim;
    std::atomic<int> sayers{0};
    void ask() { sayers += claim.take() ? 1 : 0; }
};

#if defined(_WIN32)
DWORD WINAPI ask_on_another_thread(LPVOID race)
{
    static_cast<Race*>(race)->ask();
    return 0;
}

void run_beside(Race& race)
{
    const HANDLE other = CreateThread(nullptr, 0, ask_on_another_thread, &race, 0, nullptr);
    race.ask();
    if (other != nullptr) {
        WaitForSingleObject(other, INFINITE);
        CloseHandle(other);
    }
}
#else
void run_beside(Race& race)
{
    std::thread other([&] { race.ask(); });
    race.ask();
    other.join();
}
#endif

// The last line is said once, by whichever of the run and the console
// handler asks first, in every order they can ask.
TEST(LastLineClaim, TheFirstToAskSaysItAndNoOneElse)
{
    const struct {
        const char* order; // 'r': the run asks, 'h': the handler asks
        const char* says;  // for each ask, whether it says the line
    } cases[] = {
        {"r", "y"}, {"h", "y"}, {"rh", "yn"}, {"hr", "yn"}, {"rr", "yn"}, {"hrh", "ynn"},
    };
    for (const auto& c : cases) {
        LastLineClaim claim;
        std::string said;
        for (const char* asker = c.order; *asker != '\0'; ++asker) {
            said += claim.take() ? 'y' : 'n';
        }
        EXPECT_EQ(said, c.says) << c.order;
    }
    // From two threads at once, as the handler runs on a thread of the
    // system's: exactly one says it.
    for (int round = 0; round < 200; ++round) {
        Race race;
        run_beside(race);
        ASSERT_EQ(race.sayers.load(), 1);
    }
}

} // namespace

// The console handler says its stop line only when it claims the last
// line first: a run that said its own during the handler's wait keeps the
// only one; a handler without a line claims nothing.
TEST(LastLineClaim, TheHandlerSaysItsStopLineOnlyWhenItClaimsFirst)
{
    const struct {
        const char* name;
        bool run_first;
        bool has_line;
        bool handler_says;
        bool run_says_after;
    } cases[] = {
        {"the handler first, with a line", false, true, true, false},
        {"the run said its own first", true, true, false, false},
        {"the handler without a line", false, false, false, true},
    };
    for (const auto& c : cases) {
        LastLineClaim claim;
        const bool run_said = c.run_first && claim.take();
        EXPECT_EQ(handler_says_stop_line(c.has_line, claim), c.handler_says) << c.name;
        if (!c.run_first) {
            EXPECT_EQ(claim.take(), c.run_says_after) << c.name;
        } else {
            EXPECT_TRUE(run_said) << c.name;
        }
    }
}

