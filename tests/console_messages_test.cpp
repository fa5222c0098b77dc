#include "convert/messages.hpp"
#include "platform/console_output.hpp"
#include "platform/text_encoding.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string_view>

namespace {

// A console text's bytes in the form a pipe or file gets, and in UTF-8.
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

// The console texts' bytes in every form are fixed once, in
// tests/data/japanese-lines.tsv (MessageLines.JapaneseInEveryFormAsFixedBytes);
// here, which form each language gets. The established console texts have
// their Japanese form in every language; the key prompt follows the user's.
TEST(ConsoleMessages, EstablishedTextsAreJapaneseInEveryLanguage)
{
    for (const Message& text : {START_MESSAGE, PROGRESS_SUFFIX}) {
        EXPECT_TRUE(console_line(text, Language::english, "10").view() ==
                    console_line(text, Language::japanese, "10").view());
    }
    EXPECT_FALSE(console_line(KEY_PROMPT, Language::english).view() ==
                 console_line(KEY_PROMPT, Language::japanese).view());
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
}
