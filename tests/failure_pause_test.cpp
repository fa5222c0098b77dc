#include "platform/failure_pause.hpp"

#include <gtest/gtest.h>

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

TEST(FailurePause, PromptIsShiftJisWithCrLf)
{
    // "何かキーを押すと閉じます..." in code page 932.
    const unsigned char expected[] = {0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0,
                                      0x89, 0x9F, 0x82, 0xB7, 0x82, 0xC6, 0x95, 0xC2, 0x82, 0xB6,
                                      0x82, 0xDC, 0x82, 0xB7, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(KEY_PROMPT, std::string_view(reinterpret_cast<const char*>(expected), sizeof expected));
}

} // namespace
