/*
 * Checks two decisions against tables of plain values: whether a finished run should wait for a
 * key, and which console event ends that wait. Each row becomes a test of its own through TEST_P,
 * named by its first field. On Windows a further test fills in real INPUT_RECORDs and sends them
 * through console_input_event into ends_the_wait, so the translation and the decision are checked
 * together.
 */
#include "platform/failure_pause.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

struct PauseCase {
    const char* name;
    int exit_status;
    ConsoleState console;
    bool waits;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PauseCase; without it a failing row would print as raw bytes.
void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailurePause : public testing::TestWithParam<PauseCase> {};

TEST_P(FailurePause, WaitsOnlyAfterAFailureInAConsoleOfItsOwn)
{
    EXPECT_EQ(should_wait_for_key(GetParam().exit_status, GetParam().console), GetParam().waits);
}

// The only console state here that waits: a count of 1, then the input, output and error flags all
// true.
constexpr ConsoleState OWN_CONSOLE{1, true, true, true};

// Apart from NoConsoleAtAll, each row that must not wait differs from the first in one value:
// status 0, a count of 2 or 3, or one false flag. Dropping any single condition therefore fails a
// row. The names must stay unique and without spaces, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Basic, FailurePause,
    testing::Values(PauseCase{"DoubleClickedAndFailed", 1, OWN_CONSOLE, true},
                    PauseCase{"DoubleClickedAndSucceeded", 0, OWN_CONSOLE, false},
                    PauseCase{"FromACommandPrompt", 1, {2, true, true, true}, false},
                    PauseCase{"FromABatchFileInAPrompt", 1, {3, true, true, true}, false},
                    PauseCase{"NoConsoleAtAll", 1, {0, false, false, false}, false},
                    PauseCase{"InputRedirected", 1, {1, false, true, true}, false},
                    PauseCase{"OutputRedirected", 1, {1, true, false, true}, false},
                    PauseCase{"ErrorRedirected", 1, {1, true, true, false}, false}),
    [](const testing::TestParamInfo<PauseCase>& p) { return p.param.name; });

} // namespace

namespace {

struct InputCase {
    const char* name;
    ConsoleInputEvent event;
    bool ends;
};

void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaitForKey : public testing::TestWithParam<InputCase> {};

// Only a key going down ends the wait: the release of the key that started
// the program, the mouse or a resize would close the window unread.
TEST_P(WaitForKey, EndsOnlyWhenAKeyGoesDown)
{
    EXPECT_EQ(ends_the_wait(GetParam().event), GetParam().ends);
}

// The last row matters: a check of the second flag alone would pass the other three.
INSTANTIATE_TEST_SUITE_P(Basic, WaitForKey,
                         testing::Values(InputCase{"KeyDown", {true, true}, true},
                                         InputCase{"KeyUp", {true, false}, false},
                                         InputCase{"MouseFocusMenuOrResize", {false, false}, false},
                                         InputCase{"NotAKeyButFlagSet", {false, true}, false}),
                         [](const testing::TestParamInfo<InputCase>& p) { return p.param.name; });

} // namespace

#if defined(_WIN32)

namespace {

INPUT_RECORD key_record(bool down)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    record.Event.KeyEvent.uChar.AsciiChar = '\r';
    return record;
}

// A mouse event's position lies where a key event's up-or-down flag does.
INPUT_RECORD mouse_record()
{
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    // Read as bKeyDown, {12, 3} is 3 * 65536 + 12 = 196620, which is not zero, so code that skips
    // the EventType check would take it for a key press.
    record.Event.MouseEvent.dwMousePosition = {12, 3};
    record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    return record;
}

INPUT_RECORD resize_record()
{
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    // Also overlaps bKeyDown with a value that is not zero.
    record.Event.WindowBufferSizeEvent.dwSize = {80, 25};
    return record;
}

INPUT_RECORD focus_record()
{
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = TRUE;
    return record;
}

// Records as the console gives them, through the same decision: only a key
// going down ends the wait.
TEST(WaitForKey, ConsoleRecordsEndItOnlyWhenAKeyGoesDown)
{
    const struct {
        const char* name;
        INPUT_RECORD record;
        bool ends;
    } cases[] = {
        {"key down", key_record(true), true},
        {"key up (the Enter that started the program)", key_record(false), false},
        {"mouse moved over the window", mouse_record(), false},
        {"window resized", resize_record(), false},
        {"focus gained", focus_record(), false},
    };
    for (const auto& c : cases) {
        // The name tells which record failed, since EXPECT_EQ lets the loop go on.
        EXPECT_EQ(ends_the_wait(console_input_event(c.record)), c.ends) << c.name;
    }
}

} // namespace

#endif
