#include "platform/failure_pause.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <iterator>
#include <string_view>

namespace {

struct PauseCase {
    const char* name;
    int exit_status;
    ConsoleState console;
    bool waits;
};

void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailurePause : public testing::TestWithParam<PauseCase> {};

TEST_P(FailurePause, WaitsOnlyAfterAFailureInAConsoleOfItsOwn)
{
    EXPECT_EQ(should_wait_for_key(GetParam().exit_status, GetParam().console), GetParam().waits);
}

constexpr ConsoleState OWN_CONSOLE{1, true, true, true};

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

// "何かキーを押すと閉じます..." and CR LF in each form, as fixed bytes.
TEST(FailurePause, PromptInEveryForm)
{
    const unsigned char shift_jis[] = {0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0,
                                       0x89, 0x9F, 0x82, 0xB7, 0x82, 0xC6, 0x95, 0xC2, 0x82, 0xB6,
                                       0x82, 0xDC, 0x82, 0xB7, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(KEY_PROMPT.shift_jis, std::string_view(reinterpret_cast<const char*>(shift_jis), sizeof shift_jis));
    const unsigned char utf8[] = {0xE4, 0xBD, 0x95, 0xE3, 0x81, 0x8B, 0xE3, 0x82, 0xAD, 0xE3, 0x83, 0xBC,
                                  0xE3, 0x82, 0x92, 0xE6, 0x8A, 0xBC, 0xE3, 0x81, 0x99, 0xE3, 0x81, 0xA8,
                                  0xE9, 0x96, 0x89, 0xE3, 0x81, 0x98, 0xE3, 0x81, 0xBE, 0xE3, 0x81, 0x99,
                                  0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(KEY_PROMPT.utf8, std::string_view(reinterpret_cast<const char*>(utf8), sizeof utf8));
    const char16_t utf16[] = {0x4F55, 0x304B, 0x30AD, 0x30FC, 0x3092, 0x62BC, 0x3059, 0x3068, 0x9589,
                              0x3058, 0x307E, 0x3059, 0x2E,   0x2E,   0x2E,   0x0D,   0x0A};
    EXPECT_TRUE(KEY_PROMPT.utf16 == std::u16string_view(utf16, std::size(utf16)));
}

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
    record.Event.MouseEvent.dwMousePosition = {12, 3};
    record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    return record;
}

INPUT_RECORD resize_record()
{
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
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
        EXPECT_EQ(ends_the_wait(console_input_event(c.record)), c.ends) << c.name;
    }
}

} // namespace

#endif
