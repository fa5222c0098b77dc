#include "convert/messages.hpp"
#include "platform/console_output.hpp"
#include "platform/text_encoding.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace {

std::string_view bytes_of(const unsigned char* bytes, std::size_t size)
{
    return {reinterpret_cast<const char*>(bytes), size};
}

// A console text's bytes in the form a pipe or file gets, in UTF-8, and its
// units for a Windows console.
std::string shift_jis_bytes(const MessageLine& line)
{
    char bytes[LINE_UNITS * 2];
    return std::string(bytes, shift_jis_of(line.view(), bytes, sizeof bytes));
}
std::string utf8_bytes(const MessageLine& line)
{
    char bytes[LINE_UNITS * 3];
    return std::string(bytes, utf8_of(line.view(), bytes, sizeof bytes));
}

} // namespace

// Each message in each form, as fixed bytes: Shift_JIS as established, UTF-8
// and UTF-16 as Unicode has these characters.
TEST(ConsoleMessages, StartMessageInEveryForm)
{
    const unsigned char shift_jis[] = {0x83, 0x66, 0x81, 0x5B, 0x83, 0x5E, 0x95, 0xCF, 0x8A,
                                       0xB7, 0x92, 0x86, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(shift_jis_bytes(console_line(START_MESSAGE, Language::english)), bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0xE3, 0x83, 0x87, 0xE3, 0x83, 0xBC, 0xE3, 0x82, 0xBF, 0xE5, 0xA4, 0x89,
                                  0xE6, 0x8F, 0x9B, 0xE4, 0xB8, 0xAD, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(utf8_bytes(console_line(START_MESSAGE, Language::english)), bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x30C7, 0x30FC, 0x30BF, 0x5909, 0x63DB, 0x4E2D, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_TRUE(console_line(START_MESSAGE, Language::english).view() == std::u16string_view(utf16, std::size(utf16)));
    // The same for a Japanese user: the start message has no other form.
    EXPECT_TRUE(console_line(START_MESSAGE, Language::japanese).view() == std::u16string_view(utf16, std::size(utf16)));
}

TEST(ConsoleMessages, ProgressSuffixInEveryForm)
{
    const unsigned char shift_jis[] = {0x25, 0x20, 0x8A, 0xAE, 0x97, 0xB9, 0x0D, 0x0A};
    EXPECT_EQ(shift_jis_bytes(console_line(PROGRESS_SUFFIX, Language::english)), bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0x25, 0x20, 0xE5, 0xAE, 0x8C, 0xE4, 0xBA, 0x86, 0x0D, 0x0A};
    EXPECT_EQ(utf8_bytes(console_line(PROGRESS_SUFFIX, Language::english)), bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x25, 0x20, 0x5B8C, 0x4E86, 0x0D, 0x0A};
    EXPECT_TRUE(console_line(PROGRESS_SUFFIX, Language::english).view() ==
                std::u16string_view(utf16, std::size(utf16)));
}

TEST(ConsoleMessages, KeyPromptInEveryForm)
{
    const unsigned char shift_jis[] = {0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0, 0x89, 0x9F, 0x82,
                                       0xB7, 0x82, 0xC6, 0x82, 0xB1, 0x82, 0xCC, 0x83, 0x45, 0x83, 0x42, 0x83, 0x93,
                                       0x83, 0x68, 0x83, 0x45, 0x82, 0xF0, 0x95, 0xC2, 0x82, 0xB6, 0x82, 0xDC, 0x82,
                                       0xB7, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(shift_jis_bytes(console_line(KEY_PROMPT, Language::japanese)), bytes_of(shift_jis, sizeof shift_jis));
    const unsigned char utf8[] = {0xE4, 0xBD, 0x95, 0xE3, 0x81, 0x8B, 0xE3, 0x82, 0xAD, 0xE3, 0x83, 0xBC, 0xE3, 0x82,
                                  0x92, 0xE6, 0x8A, 0xBC, 0xE3, 0x81, 0x99, 0xE3, 0x81, 0xA8, 0xE3, 0x81, 0x93, 0xE3,
                                  0x81, 0xAE, 0xE3, 0x82, 0xA6, 0xE3, 0x82, 0xA3, 0xE3, 0x83, 0xB3, 0xE3, 0x83, 0x89,
                                  0xE3, 0x82, 0xA6, 0xE3, 0x82, 0x92, 0xE9, 0x96, 0x89, 0xE3, 0x81, 0x98, 0xE3, 0x81,
                                  0xBE, 0xE3, 0x81, 0x99, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(utf8_bytes(console_line(KEY_PROMPT, Language::japanese)), bytes_of(utf8, sizeof utf8));
    const char16_t utf16[] = {0x4F55, 0x304B, 0x30AD, 0x30FC, 0x3092, 0x62BC, 0x3059, 0x3068, 0x3053, 0x306E, 0x30A6,
                              0x30A3, 0x30F3, 0x30C9, 0x30A6, 0x3092, 0x9589, 0x3058, 0x307E, 0x3059, 0x2E, 0x2E,
                              0x2E, 0x0D, 0x0A};
    EXPECT_TRUE(console_line(KEY_PROMPT, Language::japanese).view() == std::u16string_view(utf16, std::size(utf16)));
}

// The key prompt for a user whose language is not Japanese: plain ASCII
// in every form.
TEST(ConsoleMessages, EnglishKeyPromptInEveryForm)
{
    const std::string_view text = "Press any key to close...\r\n";
    const MessageLine line = console_line(KEY_PROMPT, Language::english);
    EXPECT_EQ(shift_jis_bytes(line), text);
    EXPECT_EQ(utf8_bytes(line), text);
    EXPECT_TRUE(line.view() == std::u16string(text.begin(), text.end()));
}

// Which form a stream gets, from what it is and its character set: the
// installed locale's, or where the locale is not installed (setlocale
// fails), the one its name spells.
struct FormCase {
    const char* name;
    bool windows_console;
    bool terminal;
    const char* locale_name;       // LC_ALL, LC_CTYPE or LANG
    const char* installed_codeset; // nl_langinfo(CODESET); nullptr: not installed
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
    EXPECT_EQ(choose_console_form(c.windows_console, c.terminal, c.locale_name, c.installed_codeset), c.form);
}

constexpr ConsoleForm SJIS = ConsoleForm::shift_jis;
constexpr ConsoleForm UTF8 = ConsoleForm::utf8;
constexpr ConsoleForm EUC = ConsoleForm::euc_jp;
constexpr ConsoleForm OTHER = ConsoleForm::other_terminal;

INSTANTIATE_TEST_SUITE_P(
    Basic, ConsoleForms,
    testing::Values(FormCase{"WindowsConsole", true, false, "", nullptr, ConsoleForm::windows_wide},
                    FormCase{"WindowsRedirected", false, false, "", nullptr, SJIS},
                    FormCase{"UTF8Terminal", false, true, "ja_JP.UTF-8", "UTF-8", UTF8},
                    FormCase{"UTF8TerminalOtherSpelling", false, true, "ja_JP.utf8", "utf8", UTF8},
                    FormCase{"PlainCTerminal", false, true, "", "ANSI_X3.4-1968", OTHER},
                    FormCase{"ShiftJisTerminal", false, true, "ja_JP.SJIS", "SHIFT_JIS", SJIS},
                    FormCase{"EucJpTerminal", false, true, "ja_JP.eucJP", "EUC-JP", EUC},
                    FormCase{"LatinTerminal", false, true, "de_DE.ISO-8859-1", "ISO-8859-1", OTHER},
                    FormCase{"LookalikeCodeset", false, true, "x.UTF-16", "UTF-16", OTHER},
                    FormCase{"PipeOrFileInUTF8Locale", false, false, "ja_JP.UTF-8", "UTF-8", SJIS},
                    FormCase{"InstalledCodesetDecides", false, true, "ja_JP", "EUC-JP", EUC},
                    FormCase{"UTF8LocaleNotInstalled", false, true, "ja_JP.UTF-8", nullptr, UTF8},
                    FormCase{"UTF8LocaleNotInstalledOtherSpelling", false, true, "ja_JP.utf8", nullptr, UTF8},
                    FormCase{"UTF8LocaleNotInstalledWithModifier", false, true, "ja_JP.UTF-8@cjkwide", nullptr, UTF8},
                    FormCase{"EucJpLocaleNotInstalled", false, true, "ja_JP.eucJP", nullptr, EUC},
                    FormCase{"UjisLocaleNotInstalled", false, true, "ja_JP.ujis", nullptr, EUC},
                    FormCase{"ShiftJisLocaleNotInstalled", false, true, "ja_JP.SJIS", nullptr, SJIS},
                    FormCase{"Cp932LocaleNotInstalled", false, true, "ja_JP.CP932", nullptr, SJIS},
                    FormCase{"NoCodesetNotInstalled", false, true, "ja_JP", nullptr, OTHER},
                    FormCase{"NothingSetNotInstalled", false, true, "", nullptr, OTHER},
                    FormCase{"ModifierAloneNotInstalled", false, true, "ja_JP@cjknarrow", nullptr, OTHER},
                    FormCase{"PipeWithLocaleNotInstalled", false, false, "ja_JP.UTF-8", nullptr, SJIS}),
    [](const testing::TestParamInfo<FormCase>& p) { return p.param.name; });

// EUC-JP from Shift_JIS: the arithmetic that moves a JIS X 0208 character
// between the two, at the edges of its rows (fixed bytes from Python's
// shift_jis and euc_jp codecs); ASCII as it is, a stray lead byte as '?'.
TEST(EucJp, MovesEveryRowEdgeFromShiftJis)
{
    const struct {
        const char* shift_jis;
        const char* euc_jp;
    } cases[] = {
        {"\x81\x40", "\xA1\xA1"}, // the ideographic space: the first cell
        {"\x81\x7E", "\xA1\xDF"}, // the last trail byte below 0x7F
        {"\x81\x80", "\xA1\xE0"}, // the first above it
        {"\x81\x9E", "\xA1\xFE"}, // the last cell of an odd row
        {"\x81\x9F", "\xA2\xA1"}, // the first cell of an even row
        {"\x81\xFC", "\xA2\xFE"}, // the last cell of an even row
        {"\x88\x9F", "\xB0\xA1"}, // the first kanji
        {"\x9F\xFC", "\xDE\xFE"}, // the last lead byte below 0xA0
        {"\xE0\x40", "\xDF\xA1"}, // the first lead byte above it
        {"\xEA\xA4", "\xF4\xA6"}, // the last character of JIS X 0208
        {"\x8A\xAE\x97\xB9", "\xB4\xB0\xCE\xBB"}, // two characters
        {"datl.bin \x82\xF0", "datl.bin \xA4\xF2"}, // ASCII between
        {"\x82", "?"},                             // a lead byte with no trail
    };
    for (const auto& c : cases) {
        char bytes[32];
        EXPECT_EQ(std::string_view(bytes, euc_jp_of_shift_jis(c.shift_jis, bytes, sizeof bytes)), c.euc_jp)
            << c.euc_jp;
    }
    // The start message, whole, as an EUC-JP terminal gets it.
    char bytes[64];
    EXPECT_EQ(std::string_view(bytes, euc_jp_of(console_line(START_MESSAGE, Language::english).view(), bytes,
                                                sizeof bytes)),
              "\xA5\xC7\xA1\xBC\xA5\xBF\xCA\xD1\xB4\xB9\xC3\xE6...\r\n");
}

// What a Windows console is given for each message: every UTF-16 unit of
// every part, line break included, as fixed data.
TEST(ConsoleUnits, EveryUnitOfEveryPartInOrder)
{
    const char16_t start[] = {0x30C7, 0x30FC, 0x30BF, 0x5909, 0x63DB, 0x4E2D, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_TRUE(console_line(START_MESSAGE, Language::english).view() == std::u16string(start, std::size(start)));
    const char16_t progress[] = {0x31, 0x31, 0x30, 0x25, 0x20, 0x5B8C, 0x4E86, 0x0D, 0x0A};
    EXPECT_TRUE(console_line(PROGRESS_SUFFIX, Language::english, "110").view() ==
                std::u16string(progress, std::size(progress)));
}
