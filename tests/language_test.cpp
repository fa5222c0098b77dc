// Which language the program speaks, from what the system says of its user.

#include "platform/language.hpp"

#include <gtest/gtest.h>

namespace {

// One setting of the four locale variables and the language it must give. An empty string stands
// for a variable that is not set; no row passes null.
struct EnvironmentCase {
    const char* name;
    const char* language; // LANGUAGE
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
};

// Without this, GoogleTest would dump the struct's bytes, which are mostly pointers and say
// nothing about the case.
void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnvironmentLanguage : public testing::TestWithParam<EnvironmentCase> {};

// The locale is the first nonempty value of lc_all, lc_messages and lang, in that order. A
// nonempty LANGUAGE then decides in its place, unless that locale is empty, C or POSIX, in which
// case the answer is English whatever LANGUAGE holds.
TEST_P(EnvironmentLanguage, IsChosenAsGettextToolsChooseIt)
{
    const EnvironmentCase& c = GetParam();
    EXPECT_EQ(language_of_environment(c.language, c.lc_all, c.lc_messages, c.lang), c.expected);
}

constexpr Language JA = Language::japanese;
constexpr Language EN = Language::english;

// LANGUAGE is read as a list from left to right, and the first entry that is Japanese, English, C
// or POSIX settles it: "fr:ja:en" passes over fr and stops at ja, while "C:ja" stops at C and
// gives English. A list with no such entry, even ":" alone, gives English and does not fall back
// to a Japanese locale. C.UTF-8 differs from plain C in that LANGUAGE still counts under it. The
// language code must match whole, so jam_JM is not ja.
INSTANTIATE_TEST_SUITE_P(
    Basic, EnvironmentLanguage,
    testing::Values(EnvironmentCase{"NothingSet", "", "", "", "", EN},
                    EnvironmentCase{"LangJapanese", "", "", "", "ja_JP.UTF-8", JA},
                    EnvironmentCase{"LangJapaneseBare", "", "", "", "ja", JA},
                    EnvironmentCase{"LangJapaneseEucJp", "", "", "", "ja_JP.eucJP", JA},
                    EnvironmentCase{"LangJapaneseShiftJis", "", "", "", "ja_JP.SJIS", JA},
                    EnvironmentCase{"LangJapaneseWithModifier", "", "", "", "ja_JP@cjknarrow", JA},
                    EnvironmentCase{"LangEnglish", "", "", "", "en_US.UTF-8", EN},
                    EnvironmentCase{"LangC", "", "", "", "C", EN},
                    EnvironmentCase{"LangPosix", "", "", "", "POSIX", EN},
                    EnvironmentCase{"LangCUtf8", "", "", "", "C.UTF-8", EN},
                    EnvironmentCase{"LangOtherLanguage", "", "", "", "de_DE.UTF-8", EN},
                    EnvironmentCase{"NotJapaneseThoughItStartsSo", "", "", "", "jam_JM", EN},
                    EnvironmentCase{"MessagesOverLang", "", "", "ja_JP.UTF-8", "en_US.UTF-8", JA},
                    EnvironmentCase{"MessagesEnglishOverLang", "", "", "en_US.UTF-8", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"AllOverMessages", "", "C", "ja_JP.UTF-8", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"AllJapaneseOverAll", "", "ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", JA},
                    EnvironmentCase{"LanguageOverLocale", "ja", "", "", "en_US.UTF-8", JA},
                    EnvironmentCase{"LanguageEnglishOverLocale", "en", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageListFirstKnownDecides", "fr:ja:en", "", "", "de_DE.UTF-8", JA},
                    EnvironmentCase{"LanguageListEnglishFirst", "de:en_GB:ja", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageUnknownIsEnglishNotTheLocale", "fr:de", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageC", "C", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguagePosix", "POSIX", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageOnlyColons", ":", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageGarbage", "x!y", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageCBeforeJapanese", "C:ja", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"LanguageEmptyEntriesSkipped", "::ja", "", "", "en_US.UTF-8", JA},
                    EnvironmentCase{"LanguageEnglishBeforeJapanese", "en:ja", "", "", "ja_JP.UTF-8", EN},
                    EnvironmentCase{"MessagesAlone", "", "", "ja_JP.UTF-8", "", JA},
                    EnvironmentCase{"LanguageIgnoredUnderPosix", "ja", "", "", "POSIX", EN},
                    EnvironmentCase{"LanguageIgnoredUnderC", "ja", "C", "", "", EN},
                    EnvironmentCase{"LanguageIgnoredWithNoLocale", "ja", "", "", "", EN},
                    EnvironmentCase{"LanguageWithCUtf8Locale", "ja", "", "", "C.UTF-8", JA}),
    [](const testing::TestParamInfo<EnvironmentCase>& p) { return p.param.name; });

// Windows: the primary language of the user interface language.
TEST(WindowsUiLanguage, JapaneseOnlyForAJapanesePrimaryLanguage)
{
    // A Windows language identifier keeps the primary language in its low ten bits and the
    // sublanguage above them. So 0x0C11 & 0x3FF is 0x11, the same as for 0x0411, while 0x0412
    // gives 0x12 and is another language.
    const struct {
        unsigned short id;
        Language expected;
    } cases[] = {
        {0x0411, JA}, // ja-JP
        {0x0011, JA}, // Japanese, no sublanguage
        {0x0409, EN}, // en-US
        {0x0809, EN}, // en-GB
        {0x0804, EN}, // zh-CN
        {0x0412, EN}, // ko-KR
        {0x0000, EN}, // neutral
        {0x0C11, JA}, // a Japanese primary language under another sublanguage
    };
    for (const auto& c : cases) {
        // The identifier is printed in hex to match the table, as these rows have no names of
        // their own.
        EXPECT_EQ(language_of_windows_ui(c.id), c.expected) << std::hex << c.id;
    }
}

// Windows: the interface language decides, never the formats' language.
TEST(WindowsUserLanguage, TheInterfaceLanguageDecidesNotTheFormats)
{
    // The first two rows share an interface language and differ only in formats, so an answer that
    // followed the formats would fail the second. The third and last rows catch the opposite slip,
    // Japanese formats turning another interface Japanese.
    const struct {
        unsigned short ui;
        unsigned short formats;
        Language expected;
    } cases[] = {
        {0x0411, 0x0411, JA}, // Japanese Windows, Japanese formats
        {0x0411, 0x0409, JA}, // Japanese Windows, American formats
        {0x0409, 0x0411, EN}, // English Windows, Japanese formats
        {0x0409, 0x0409, EN},
        {0x0407, 0x0411, EN}, // German Windows, Japanese formats
    };
    for (const auto& c : cases) {
        // Both identifiers are printed because neither alone singles out a row: 0x0411 and 0x0409
        // each appear twice as the interface language.
        EXPECT_EQ(language_of_windows_user(c.ui, c.formats), c.expected) << std::hex << c.ui << " " << c.formats;
    }
}

} // namespace
