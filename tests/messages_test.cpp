// The program's lines: made in the user's language, and said in the form
// that reads right where they land.

#include "convert/messages.hpp"
#include "platform/standard_stream.hpp"
#include "platform/system_error.hpp"
#include "platform/text_encoding.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace test_support;

// The size of the file behind `stream` as the system sees it, past the
// stream's own buffer.
long long size_on_disk(std::FILE* stream)
{
    struct stat info {};
    return fstat(fileno(stream), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A message is on its way the moment write_line_within returns, even on a
// stream the C library buffers in full (standard output into a file or a
// pipe, where the line goes when standard error is dat.txt): what follows
// may be a pause for a key, or an end by a signal, which drops a buffer.
TEST(WriteLineWithin, LineIsOutBeforeItReturnsOnAFullyBufferedStream)
{
    const ScratchFolder folder;
    std::FILE* const stream = std::fopen((folder.path() / "messages").string().c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::setvbuf(stream, nullptr, _IOFBF, 1 << 16), 0);
    write_line_within(stream, message_line(INTERRUPTED_FILE_HOLDS, Language::english, u"5").view());
    const std::string expected = "datl2txt: interrupted; dat.txt holds the first 5 samples\n";
    EXPECT_EQ(size_on_disk(stream), static_cast<long long>(expected.size()));
    std::rewind(stream);
    std::string text(expected.size() + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    EXPECT_EQ(text, expected);
    std::fclose(stream);
}

// English lines are what they have always been, byte for byte, whatever
// the reason's words.
TEST(MessageLines, EnglishAsEver)
{
    const struct {
        const Message& message;
        PlaceholderValue value;
        bool torn;
        std::string expected;
    } cases[] = {
        {CANNOT_OPEN_INPUT, reason_text(ENOENT, Language::english), false,
         "datl2txt: cannot open datl.bin: No such file or directory\n"},
        {WRITE_FAILED, reason_text(EPIPE, Language::english), true,
         "datl2txt: error writing dat.txt: Broken pipe; its last line may be incomplete\n"},
        {STDOUT_IS_FILE, ascii_value("dat.txt"), false, "datl2txt: standard output is dat.txt itself; send it elsewhere\n"},
        {INTERRUPTED_STREAM_COMPLETE, ascii_value("3600000"), false,
         "datl2txt: interrupted; dat.txt received all 3600000 samples\n"},
        {ODD_LENGTH, {}, false, "datl2txt: warning: datl.bin has an odd length; its last byte was ignored\n"},
        {CANNOT_OPEN_INPUT, reason_text(FILE_IN_USE, Language::english), false,
         "datl2txt: cannot open datl.bin: in use by another program\n"},
        {OUTPUT_IN_USE, {}, false, "datl2txt: dat.txt is in use by another run or program; it was left as it is\n"},
    };
    for (const auto& c : cases) {
        const MessageLine line = message_line(c.message, Language::english, c.value.view(), c.torn);
        std::string bytes(line.size, '\0');
        for (std::size_t i = 0; i < line.size; ++i) {
            ASSERT_LT(line.units[i], 0x80) << c.expected;
            bytes[i] = static_cast<char>(line.units[i]);
        }
        EXPECT_EQ(bytes, c.expected);
    }
}

// UTF-16 text as UTF-8, for a failure's message.
std::string language_text(std::u16string_view text)
{
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(utf8_of(text, bytes.data(), bytes.size()));
    return bytes;
}

std::string from_hex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

int errno_named(const std::string& name)
{
    if (name == "FILE_IN_USE") {
        return FILE_IN_USE;
    }
#if defined(EDQUOT)
    if (name == "EDQUOT") {
        return EDQUOT;
    }
#else
    if (name == "EDQUOT") {
        return -1; // this system has no such reason
    }
#endif
    const struct {
        const char* name;
        int value;
    } known[] = {{"ENOENT", ENOENT}, {"EACCES", EACCES}, {"EPERM", EPERM},   {"EISDIR", EISDIR},
                 {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG},   {"EROFS", EROFS},   {"EIO", EIO},
                 {"EPIPE", EPIPE},   {"ENOMEM", ENOMEM}, {"EMFILE", EMFILE}, {"ENAMETOOLONG", ENAMETOOLONG},
                 {"EBADF", EBADF}};
    for (const auto& k : known) {
        if (name == k.name) {
            return k.value;
        }
    }
    return 0;
}

// `line` in each form against a row's fixed bytes: UTF-8, Shift_JIS,
// UTF-16 (big-endian units) and EUC-JP.
void check_forms(const MessageLine& line, const std::vector<std::string>& field, const std::string& row)
{
    char bytes[LINE_UNITS * 3];
    EXPECT_EQ(std::string(bytes, utf8_of(line.view(), bytes, sizeof bytes)), from_hex(field[3])) << row;
    EXPECT_EQ(std::string(bytes, shift_jis_of(line.view(), bytes, sizeof bytes)), from_hex(field[4])) << row;
    const std::string utf16 = from_hex(field[5]);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) << 8 |
                                       static_cast<unsigned char>(utf16[i + 1]));
    }
    EXPECT_TRUE(line.view() == units) << row;
    EXPECT_EQ(std::string(bytes, euc_jp_of(line.view(), bytes, sizeof bytes)), from_hex(field[6])) << row;
}

// Every Japanese line and console text, each reason the program has its own
// words for included, in each form it can be written in, against fixed
// bytes (tests/data/japanese-lines.tsv).
TEST(MessageLines, JapaneseInEveryFormAsFixedBytes)
{
    std::istringstream table(read_bytes(native_path(DATL2TXT_SOURCE_DIR "/tests/data/japanese-lines.tsv")));
    std::size_t rows = 0;
    std::vector<bool> seen(std::size(EVERY_MESSAGE), false);
    for (std::string row; std::getline(table, row);) {
        if (row.empty() || row[0] == '#') {
            continue;
        }
        std::vector<std::string> field;
        std::istringstream columns(row);
        for (std::string column; std::getline(columns, column, '\t');) {
            field.push_back(column);
        }
        ASSERT_EQ(field.size(), 7u) << row;
        if (field[0] == "console text") {
            const std::size_t space = field[1].find(' ');
            const std::string name = field[1].substr(0, space);
            const std::string lead = space == std::string::npos ? "" : field[1].substr(space + 1);
            const Message* const text = name == "START_MESSAGE"     ? &START_MESSAGE
                                        : name == "PROGRESS_SUFFIX" ? &PROGRESS_SUFFIX
                                        : name == "KEY_PROMPT"      ? &KEY_PROMPT
                                                                    : nullptr;
            ASSERT_NE(text, nullptr) << "no console text " << field[1];
            check_forms(console_line(*text, Language::japanese, lead), field, row);
            ++rows;
            continue;
        }
        const Message* message = nullptr;
        for (std::size_t i = 0; i < std::size(EVERY_MESSAGE); ++i) {
            if (EVERY_MESSAGE[i].english == field[0]) {
                message = &EVERY_MESSAGE[i];
                seen[i] = true;
            }
        }
        ASSERT_NE(message, nullptr) << "no message " << field[0];
        const bool is_reason = field[1].starts_with('E') || field[1] == "FILE_IN_USE";
        if (is_reason) {
            ASSERT_NE(errno_named(field[1]), 0) << field[1];
            if (errno_named(field[1]) == -1) {
                continue;
            }
        }
        const PlaceholderValue value =
            is_reason ? reason_text(errno_named(field[1]), Language::japanese) : ascii_value(field[1]);
        check_forms(message_line(*message, Language::japanese, value.view(), field[2] == "1"), field, row);
        ++rows;
    }
    EXPECT_GT(rows, 0u);
    for (std::size_t i = 0; i < std::size(EVERY_MESSAGE); ++i) {
        EXPECT_TRUE(seen[i] || EVERY_MESSAGE[i].english == TORN_SUFFIX.english)
            << "no row for " << EVERY_MESSAGE[i].english;
    }
    for (std::size_t i = 0; i < JAPANESE_REASON_COUNT; ++i) {
        // Each reason is in the table through "cannot open datl.bin".
        const PlaceholderValue value = reason_text(JAPANESE_REASONS[i].error, Language::japanese);
        EXPECT_TRUE(value.view() == JAPANESE_REASONS[i].text);
    }
}

// Every character of every Japanese text has its Shift_JIS bytes here: a
// new text with a character the table lacks would come out as '?'.
TEST(MessageLines, EveryJapaneseCharacterHasItsShiftJisForm)
{
    std::vector<std::u16string_view> texts;
    for (const Message& message : EVERY_MESSAGE) {
        texts.push_back(message.japanese);
    }
    for (const Message& text : {START_MESSAGE, PROGRESS_SUFFIX, KEY_PROMPT}) {
        texts.push_back(text.japanese);
    }
    for (std::size_t i = 0; i < JAPANESE_REASON_COUNT; ++i) {
        texts.push_back(JAPANESE_REASONS[i].text);
    }
    texts.push_back(NUMBERED_REASON.japanese);
    for (const std::u16string_view text : texts) {
        for (const char16_t unit : text) {
            EXPECT_TRUE(has_shift_jis(unit)) << "U+" << std::hex << static_cast<unsigned>(unit);
        }
    }
}

// Windows errors as the program carries them: the errno value of the same
// meaning, the program's own "in use" for a sharing or lock violation, and
// the Windows code itself for any other, so that its line can give the
// system's words and number.
TEST(WindowsErrors, KeepTheirMeaningOrTheirOwnNumber)
{
    const struct {
        unsigned long code;
        int error;
    } cases[] = {
        {2, ENOENT},           {3, ENOENT},           {5, EACCES},          {32, FILE_IN_USE},
        {33, FILE_IN_USE},     {19, EROFS},           {112, ENOSPC},        {39, ENOSPC},
        {109, EPIPE},          {232, EPIPE},          {223, EFBIG},         {206, ENAMETOOLONG},
        {64, windows_error(64)}, {59, windows_error(59)}, {1816, windows_error(1816)}, {1295, windows_error(1295)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of_windows_code(c.code), c.error) << c.code;
    }
    EXPECT_TRUE(is_windows_error(FILE_IN_USE));
    EXPECT_FALSE(is_windows_error(EACCES));
    EXPECT_EQ(windows_code(windows_error(1816)), 1816u);
}

// The reason of a Windows error that has no errno value: the system's own
// words and the number, never "Input/output error"; the number alone where
// the system has no words (always so off Windows).
TEST(WindowsErrors, ReasonIsTheSystemsWordsAndNumber)
{
    for (const Language language : {Language::english, Language::japanese}) {
        const PlaceholderValue reason = reason_text(windows_error(64), language);
        const std::u16string_view text = reason.view();
#if defined(_WIN32)
        ASSERT_GT(text.size(), 5u);
        EXPECT_TRUE(text.ends_with(u" (64)")) << language_text(text);
        EXPECT_EQ(text.find(u'\n'), std::u16string_view::npos);
        EXPECT_FALSE(text.ends_with(u". (64)") || text.ends_with(u"\u3002 (64)"));
#else
        EXPECT_TRUE(text == (language == Language::japanese ? std::u16string_view(u"システムエラー 64")
                                                            : std::u16string_view(u"system error 64")))
            << language_text(text);
#endif
    }
}

// A reason the program has no words of its own for: the system's words and
// its number, in a Japanese line too.
TEST(MessageLines, OtherReasonsInTheSystemsWordsWithTheirNumber)
{
    const int error = EXDEV;
    PlaceholderValue expected;
    expected.append_ascii(std::string(std::strerror(error)) + " (" + std::to_string(error) + ")");
    EXPECT_TRUE(reason_text(error, Language::japanese).view() == expected.view());
    EXPECT_TRUE(reason_text(error, Language::english).view() == ascii_value(std::strerror(error)).view());
}

} // namespace
