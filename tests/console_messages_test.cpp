#include "convert/console_messages.hpp"
#include "platform/console_output.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace {

std::string_view bytes_of(const unsigned char* bytes, std::size_t size)
{
    return {reinterpret_cast<const char*>(bytes), size};
}

} // namespace

// Each message in each form, as fixed bytes: Shift_JIS as established, UTF-8
// and UTF-16 as Unicode has these characters.
TEST(ConsoleMessages, StartMessageInEveryForm)
{
    const unsigned char shift_jis[] = {0x83, 0x66, 0x81, 0x5B, 0x83, 0x5E, 0x95, 0xCF, 0x8A,
                                       0xB7, 0x92, 0x86, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(START_MESSAGE.shift_jis, bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0xE3, 0x83, 0x87, 0xE3, 0x83, 0xBC, 0xE3, 0x82, 0xBF, 0xE5, 0xA4, 0x89,
                                  0xE6, 0x8F, 0x9B, 0xE4, 0xB8, 0xAD, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(START_MESSAGE.utf8, bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x30C7, 0x30FC, 0x30BF, 0x5909, 0x63DB, 0x4E2D, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_TRUE(START_MESSAGE.utf16 == std::u16string_view(utf16, std::size(utf16)));
}

TEST(ConsoleMessages, ProgressSuffixInEveryForm)
{
    const unsigned char shift_jis[] = {0x25, 0x20, 0x8A, 0xAE, 0x97, 0xB9, 0x0D, 0x0A};
    EXPECT_EQ(PROGRESS_SUFFIX.shift_jis, bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0x25, 0x20, 0xE5, 0xAE, 0x8C, 0xE4, 0xBA, 0x86, 0x0D, 0x0A};
    EXPECT_EQ(PROGRESS_SUFFIX.utf8, bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x25, 0x20, 0x5B8C, 0x4E86, 0x0D, 0x0A};
    EXPECT_TRUE(PROGRESS_SUFFIX.utf16 == std::u16string_view(utf16, std::size(utf16)));
}

TEST(ConsoleMessages, KeyPromptInEveryForm)
{
    const unsigned char shift_jis[] = {0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0,
                                       0x89, 0x9F, 0x82, 0xB7, 0x82, 0xC6, 0x95, 0xC2, 0x82, 0xB6,
                                       0x82, 0xDC, 0x82, 0xB7, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(KEY_PROMPT.shift_jis, bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0xE4, 0xBD, 0x95, 0xE3, 0x81, 0x8B, 0xE3, 0x82, 0xAD, 0xE3, 0x83, 0xBC,
                                  0xE3, 0x82, 0x92, 0xE6, 0x8A, 0xBC, 0xE3, 0x81, 0x99, 0xE3, 0x81, 0xA8,
                                  0xE9, 0x96, 0x89, 0xE3, 0x81, 0x98, 0xE3, 0x81, 0xBE, 0xE3, 0x81, 0x99,
                                  0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(KEY_PROMPT.utf8, bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x4F55, 0x304B, 0x30AD, 0x30FC, 0x3092, 0x62BC, 0x3059, 0x3068, 0x9589,
                              0x3058, 0x307E, 0x3059, 0x2E,   0x2E,   0x2E,   0x0D,   0x0A};
    EXPECT_TRUE(KEY_PROMPT.utf16 == std::u16string_view(utf16, std::size(utf16)));
}

// The key prompt for a user whose language is not Japanese: plain ASCII
// in every form.
TEST(ConsoleMessages, EnglishKeyPromptInEveryForm)
{
    const std::string_view text = "Press any key to close...\r\n";
    EXPECT_EQ(KEY_PROMPT_ENGLISH.shift_jis, text);
    EXPECT_EQ(KEY_PROMPT_ENGLISH.utf8, text);
    EXPECT_TRUE(KEY_PROMPT_ENGLISH.utf16 == std::u16string(text.begin(), text.end()));
}

// Which form standard output gets, from what it is and the locale's
// character set.
struct FormCase {
    const char* name;
    bool windows_console;
    bool terminal;
    const char* codeset;
    ConsoleForm form;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleForms : public testing::TestWithParam<FormCase> {};

TEST_P(ConsoleForms, ReadRightWhereTheyLand)
{
    const FormCase& c = GetParam();
    EXPECT_EQ(choose_console_form(c.windows_console, c.terminal, c.codeset), c.form);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, ConsoleForms,
    testing::Values(FormCase{"WindowsConsole", true, false, "", ConsoleForm::windows_wide},
                    FormCase{"WindowsRedirected", false, false, "", ConsoleForm::shift_jis},
                    FormCase{"UTF8Terminal", false, true, "UTF-8", ConsoleForm::utf8},
                    FormCase{"UTF8TerminalOtherSpelling", false, true, "utf8", ConsoleForm::utf8},
                    FormCase{"PlainCTerminal", false, true, "ANSI_X3.4-1968", ConsoleForm::shift_jis},
                    FormCase{"ShiftJisTerminal", false, true, "SHIFT_JIS", ConsoleForm::shift_jis},
                    FormCase{"EucJpTerminal", false, true, "EUC-JP", ConsoleForm::shift_jis},
                    FormCase{"LatinTerminal", false, true, "ISO-8859-1", ConsoleForm::shift_jis},
                    FormCase{"LookalikeCodeset", false, true, "UTF-16", ConsoleForm::shift_jis},
                    FormCase{"PipeOrFileInUTF8Locale", false, false, "UTF-8", ConsoleForm::shift_jis}),
    [](const testing::TestParamInfo<FormCase>& p) { return p.param.name; });

// What a Windows console is given for each message: every UTF-16 unit of
// every part, line break included, as fixed data.
TEST(ConsoleUnits, EveryUnitOfEveryPartInOrder)
{
    const char16_t start[] = {0x30C7, 0x30FC, 0x30BF, 0x5909, 0x63DB, 0x4E2D, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_TRUE(console_units({START_MESSAGE}) == std::u16string(start, std::size(start)));
    const char16_t progress[] = {0x31, 0x31, 0x30, 0x25, 0x20, 0x5B8C, 0x4E86, 0x0D, 0x0A};
    EXPECT_TRUE(console_units({{"110", "110", u"110"}, PROGRESS_SUFFIX}) == std::u16string(progress, std::size(progress)));
    EXPECT_TRUE(console_units({}).empty());
}
