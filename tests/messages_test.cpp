// The program's lines: made in the user's language, and said in the form
// that reads right where they land.

#include "convert/messages.hpp"
#include "platform/standard_stream.hpp"
#include "platform/system_error.hpp"
#include "platform/text_encoding.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// UTF-16 text as UTF-8, for a failure's message.
std::string language_text(std::u16string_view text)
{
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(utf8_of(text, bytes.data(), bytes.size()));
    return bytes;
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
    const std::string expected = "datl2txt: interrupted; dat.txt holds the first 5 samples" + ERROR_LINE_END;
    EXPECT_EQ(size_on_disk(stream), static_cast<long long>(expected.size()));
    std::rewind(stream);
    std::string text(expected.size() + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    EXPECT_EQ(text, expected);
    std::fclose(stream);
}

// English lines byte for byte, whatever the reason's words: the lines of
// old as they always were, and the ones that name a folder or say, after a
// failure, what dat.txt holds.
TEST(MessageLines, EnglishAsEver)
{
    const auto one = [](const Message& message, const PlaceholderValue& value, bool torn = false) {
        return message_line(message, Language::english, value.view(), torn);
    };
    const PlaceholderValue count = ascii_value("1391877");
    const PlaceholderValue no_space = reason_text(ENOSPC, Language::english);
    const PlaceholderValue no_file = reason_text(ENOENT, Language::english);
    const struct {
        MessageLine line;
        std::string expected;
    } cases[] = {
        {one(CANNOT_OPEN_INPUT, no_file), "datl2txt: cannot open datl.bin: No such file or directory"},
        {one(WRITE_FAILED, reason_text(EPIPE, Language::english), true),
         "datl2txt: error writing dat.txt: Broken pipe; its last line may be incomplete"},
        {one(STDOUT_IS_FILE, ascii_value("dat.txt")), "datl2txt: standard output is dat.txt itself; send it elsewhere"},
        {one(INTERRUPTED_STREAM_COMPLETE, ascii_value("3600000")),
         "datl2txt: interrupted; dat.txt received all 3600000 samples"},
        {one(ODD_LENGTH, {}),
         "datl2txt: warning: datl.bin has an odd length (usually a copy cut short); its last byte was ignored"},
        {one(ARGUMENTS_IGNORED, {}),
         "datl2txt: warning: arguments are ignored; datl2txt converts datl.bin in the folder it runs in"},
        {one(CANNOT_OPEN_INPUT, reason_text(FILE_IN_USE, Language::english)),
         "datl2txt: cannot open datl.bin: in use by another program"},
        {one(OUTPUT_IN_USE, {}), "datl2txt: dat.txt is in use by another run or program; it was left as it is"},
        {message_line(CANNOT_FIND_INPUT, Language::english, {{}, no_file.view(), {}, u"/home/u/runs"}),
         "datl2txt: cannot open datl.bin: No such file or directory (looked in /home/u/runs)"},
        {message_line(WRITE_FAILED, Language::english, {{}, no_space.view(), {}, {}},
                      {&HOLDS_FIRST_SUFFIX, count.view()}),
         "datl2txt: error writing dat.txt: No space left on device; dat.txt holds the first 1391877 samples"},
        {message_line(WRITE_FAILED, Language::english, {{}, reason_text(EPIPE, Language::english).view(), {}, {}},
                      {&RECEIVED_FIRST_SUFFIX, u"12"}, true),
         "datl2txt: error writing dat.txt: Broken pipe; dat.txt received the first 12 samples; its last line may "
         "be incomplete"},
        {message_line(INPUT_CHANGED, Language::english, LineValues{}, {&HOLDS_FIRST_SUFFIX, u"2520038"}),
         "datl2txt: datl.bin changed while it was read; dat.txt holds the first 2520038 samples"},
        {message_line(CLOSE_INPUT_FAILED, Language::english, {{}, reason_text(EIO, Language::english).view(), {}, {}},
                      {&HOLDS_ALL_SUFFIX, u"5"}),
         "datl2txt: error closing datl.bin: Input/output error; dat.txt holds all 5 samples"},
        {message_line(WRITE_FAILED, Language::english, {{}, reason_text(EIO, Language::english).view(), {}, {}},
                      {&MAY_NOT_HOLD_ALL_SUFFIX, u"5000"}),
         "datl2txt: error writing dat.txt: Input/output error; dat.txt may not hold all 5000 samples"},
        {message_line(READ_FAILED, Language::english, {{}, reason_text(EIO, Language::english).view(), {}, {}},
                      {&RECEIVED_ALL_SUFFIX, u"7"}),
         "datl2txt: error reading datl.bin: Input/output error; dat.txt received all 7 samples"},
    };
    for (const auto& c : cases) {
        std::string bytes(c.line.size, '\0');
        for (std::size_t i = 0; i < c.line.size; ++i) {
            ASSERT_LT(c.line.units[i], 0x80) << c.expected;
            bytes[i] = static_cast<char>(c.line.units[i]);
        }
        EXPECT_EQ(bytes, c.expected + ERROR_LINE_END);
    }
}

// A folder's name in a line: whole up to FOLDER_UNITS units, else its
// start and end around "...", never splitting a character made of two
// units.
TEST(MessageLines, ALongFolderIsShortenedInTheMiddle)
{
    // Text made of runs of one unit each, or of given text.
    const auto joined = [](std::initializer_list<std::u16string> parts) {
        std::u16string text;
        for (const std::u16string& part : parts) {
            text.append(part);
        }
        return text;
    };
    const auto run = [](std::size_t count, char16_t unit) { return std::u16string(count, unit); };
    const std::u16string smiley = u"\U0001F600"; // a character beyond U+FFFF: two units
    const std::size_t head = FOLDER_UNITS / 3;
    const std::size_t tail = FOLDER_UNITS - head - 3;
    const struct {
        const char* name;
        std::u16string folder;
        std::u16string expected;
    } cases[] = {
        {"short", u"/home/u/runs", u"/home/u/runs"},
        {"Japanese", u"C:\\データ\\run01", u"C:\\データ\\run01"},
        {"exactly the room", run(FOLDER_UNITS, u'a'), run(FOLDER_UNITS, u'a')},
        {"one unit too long", joined({run(FOLDER_UNITS, u'a'), u"z"}),
         joined({run(head, u'a'), u"...", run(tail - 1, u'a'), u"z"})},
        {"long", joined({u"/", run(200, u'x'), u"/run01"}),
         joined({u"/", run(head - 1, u'x'), u"...", run(tail - 6, u'x'), u"/run01"})},
        // The start ends before a pair that it would split, the end begins
        // after one.
        {"pairs at both cuts", joined({run(head - 1, u'b'), smiley, run(100, u'c'), smiley, run(tail - 1, u'd')}),
         joined({run(head - 1, u'b'), u"...", run(tail - 1, u'd')})},
    };
    for (const auto& c : cases) {
        const PlaceholderValue text = folder_text(c.folder);
        EXPECT_TRUE(text.view() == c.expected) << c.name << ": " << language_text(text.view());
        EXPECT_LE(text.size, FOLDER_UNITS) << c.name;
    }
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

// `line` in each form against a row's fixed bytes (UTF-8, Shift_JIS,
// UTF-16 as big-endian units, EUC-JP), which hold it without its line
// break: `line_break`, in each form.
void check_forms(const MessageLine& line, const std::vector<std::string>& field, const std::string& row,
                 const std::string& line_break)
{
    std::string utf16_break;
    for (const char c : line_break) {
        utf16_break += std::string(1, '\0') + c;
    }
    char bytes[LINE_UNITS * 3];
    EXPECT_EQ(std::string(bytes, utf8_of(line.view(), bytes, sizeof bytes)), from_hex(field[3]) + line_break) << row;
    EXPECT_EQ(std::string(bytes, shift_jis_of(line.view(), bytes, sizeof bytes)), from_hex(field[4]) + line_break)
        << row;
    const std::string utf16 = from_hex(field[5]) + utf16_break;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) << 8 |
                                       static_cast<unsigned char>(utf16[i + 1]));
    }
    EXPECT_TRUE(line.view() == units) << row;
    EXPECT_EQ(std::string(bytes, euc_jp_of(line.view(), bytes, sizeof bytes)), from_hex(field[6]) + line_break)
        << row;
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
            check_forms(console_line(*text, Language::japanese, lead), field, row, "\r\n");
            for (std::size_t i = 0; i < std::size(EVERY_MESSAGE); ++i) {
                seen[i] = seen[i] || (EVERY_MESSAGE[i].kind == text->kind && EVERY_MESSAGE[i].japanese == text->japanese);
            }
            ++rows;
            continue;
        }
        // The line's own template, and the suffix after it, if any.
        std::string english = field[0];
        const Message* suffix = nullptr;
        const auto is_a_message = [](std::string_view text) {
            return std::any_of(std::begin(EVERY_MESSAGE), std::end(EVERY_MESSAGE),
                               [&](const Message& m) { return m.english == text; });
        };
        for (const Message& candidate : EVERY_MESSAGE) {
            if (!is_a_message(english) && is_suffix(candidate) && candidate.english != TORN_SUFFIX.english &&
                english.ends_with(candidate.english)) {
                suffix = &candidate;
                english.resize(english.size() - candidate.english.size());
            }
        }
        const Message* message = nullptr;
        for (std::size_t i = 0; i < std::size(EVERY_MESSAGE); ++i) {
            if (EVERY_MESSAGE[i].english == english) {
                message = &EVERY_MESSAGE[i];
                seen[i] = true;
            }
            if (suffix != nullptr && EVERY_MESSAGE[i].english == suffix->english) {
                seen[i] = true;
            }
        }
        ASSERT_NE(message, nullptr) << "no message " << english << " in " << row.substr(0, 80);
        // The values in the order of the placeholders they fill.
        std::vector<std::string> values;
        for (std::size_t at = 0;;) {
            const std::size_t bar = field[1].find('|', at);
            values.push_back(field[1].substr(at, bar - at));
            if (bar == std::string::npos) {
                break;
            }
            at = bar + 1;
        }
        std::vector<PlaceholderValue> filled;
        bool known_reason = true;
        for (const std::string& value : values) {
            const bool is_reason = value.starts_with('E') || value == "FILE_IN_USE";
            if (is_reason) {
                ASSERT_NE(errno_named(value), 0) << value;
                known_reason = errno_named(value) != -1;
            }
            PlaceholderValue text;
            if (is_reason && known_reason) {
                text = reason_text(errno_named(value), Language::japanese);
            } else {
                char16_t units[PlaceholderValue::ROOM];
                text.append({units, utf16_of_utf8(value, units, std::size(units))});
            }
            filled.push_back(text);
        }
        if (!known_reason) {
            continue;
        }
        LineValues named;
        std::size_t next = 0;
        const std::string placeholders = field[0];
        for (std::size_t open = placeholders.find('<'); open != std::string::npos && next < filled.size();
             open = placeholders.find('<', open + 1)) {
            const std::string name = placeholders.substr(open, placeholders.find('>', open) + 1 - open);
            const std::u16string_view value = filled[next++].view();
            (name == "<file>" ? named.file : name == "<reason>" ? named.reason : name == "<count>" ? named.count
                                                                                                  : named.folder) = value;
        }
        const MessageLine line =
            suffix == nullptr ? message_line(*message, Language::japanese, named, {}, field[2] == "1")
                              : message_line(*message, Language::japanese, {named.file, named.reason, {}, named.folder},
                                             {suffix, named.count}, field[2] == "1");
        check_forms(line, field, row, ERROR_LINE_END);
        ++rows;
    }
    EXPECT_GT(rows, 0u);
    for (std::size_t i = 0; i < std::size(EVERY_MESSAGE); ++i) {
        EXPECT_TRUE(seen[i] || EVERY_MESSAGE[i].english == TORN_SUFFIX.english)
            << "no row for " << language_text(EVERY_MESSAGE[i].japanese);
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
        // Asked in the reader's language: Windows (and wine) has Japanese
        // words for it.
        const bool has_japanese = std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x3000; });
        EXPECT_EQ(has_japanese, language == Language::japanese) << language_text(text);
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
