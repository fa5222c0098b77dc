// Every line the program can say, in English and in Japanese: the user's
// language chooses (language.hpp). Its lines on standard error (or on
// standard output when standard error is one of its files) come after
// "datl2txt: "; a line is a template: "<file>", "<reason>" and "<count>"
// stand for what message_line() puts there, and TORN_SUFFIX may follow a
// line that reports dat.txt. Its console texts go to standard output. The
// run builds everything it says from these and from nothing else, and
// EVERY_MESSAGE lists them all, so that the documents can be checked
// against it.
#pragma once

#include "platform/language.hpp"

#include <cstddef>
#include <cstdio>
#include <string_view>

// What a text is, and so where it goes and in which language.
enum class MessageKind {
    line,               // a line of its own, after MESSAGE_PREFIX
    suffix,             // follows another line's text
    established_console, // console text of the established format: its
                         // Japanese form in every language (no English one)
    key_prompt,         // console text in the user's language, on Windows only
};

// One text in both languages.
struct Message {
    std::string_view english; // none for MessageKind::established_console
    std::u16string_view japanese;
    MessageKind kind = MessageKind::line;
};

inline constexpr std::string_view MESSAGE_PREFIX = "datl2txt: ";

// Before dat.txt is emptied.
inline constexpr Message STDOUT_IS_FILE = {"standard output is <file> itself; send it elsewhere",
                                           u"標準出力の出力先が <file> になっています。出力先を変えてください"};
inline constexpr Message STDERR_IS_FILE = {"standard error is <file> itself; send it elsewhere",
                                          u"標準エラー出力の出力先が <file> になっています。出力先を変えてください"};
inline constexpr Message STDOUT_MAY_BE_FILE = {
    "cannot tell whether standard output is datl.bin or dat.txt; redirect it in cmd, or into a pipe",
    u"標準出力の出力先が datl.bin または dat.txt かどうかを判別できないため、変換しませんでした。cmd でリダイレクトするか、パイプに送ってください"};
inline constexpr Message STDERR_MAY_BE_FILE = {
    "cannot tell whether standard error is datl.bin or dat.txt; redirect it in cmd, or into a pipe",
    u"標準エラー出力の出力先が datl.bin または dat.txt かどうかを判別できないため、変換しませんでした。cmd でリダイレクトするか、パイプに送ってください"};
inline constexpr Message NO_MEMORY_FOR_RUN = {"not enough memory to convert datl.bin; dat.txt was left as it is",
                                              u"datl.bin を変換するメモリが足りません。dat.txt は変更していません"};
inline constexpr Message CANNOT_OPEN_INPUT = {"cannot open datl.bin: <reason>", u"datl.bin を開けません: <reason>"};
// There is no datl.bin where the run looked: the line names the folder (the
// working directory), since a run started elsewhere (a double-click, a path
// given as an argument) looks where its user did not.
inline constexpr Message CANNOT_FIND_INPUT = {"cannot open datl.bin: <reason> (looked in <folder>)",
                                              u"datl.bin を開けません: <reason> (探したフォルダー: <folder>)"};
inline constexpr Message CANNOT_CREATE_OUTPUT = {"cannot create dat.txt: <reason>",
                                                 u"dat.txt を作成できません: <reason>"};
inline constexpr Message SAME_FILE = {"datl.bin and dat.txt are the same file; neither was changed",
                                      u"datl.bin と dat.txt は同じファイルです。どちらも変更していません"};
// Another run holds dat.txt (POSIX: its lock), or another program has it
// open in a way that lets no one else write (Windows: a spreadsheet, an
// analysis tool, cmd's "> dat.txt").
inline constexpr Message OUTPUT_IN_USE = {"dat.txt is in use by another run or program; it was left as it is",
                                          u"dat.txt はほかの datl2txt またはプログラムが使用中のため、変更していません"};

// While converting and closing.
inline constexpr Message READ_FAILED = {"error reading datl.bin: <reason>",
                                        u"datl.bin を読み込めませんでした: <reason>"};
inline constexpr Message WRITE_FAILED = {"error writing dat.txt: <reason>",
                                         u"dat.txt に書き込めませんでした: <reason>"};
inline constexpr Message CLOSE_INPUT_FAILED = {"error closing datl.bin: <reason>",
                                               u"datl.bin を閉じられませんでした: <reason>"};
// datl.bin changed between its open and the end of its data: it grew (a
// logger still writing), shrank, was rewritten or was replaced.
inline constexpr Message INPUT_CHANGED = {"datl.bin changed while it was read",
                                          u"読み込み中に datl.bin が変更されました"};
inline constexpr Message ODD_LENGTH = {
    "warning: datl.bin has an odd length (usually a copy cut short); its last byte was ignored",
    u"警告: datl.bin のバイト数が奇数です (多くの場合、コピーが途中で中断されたためです)。最後の 1 バイトは無視しました"};
// Said at the end of every run that was given arguments.
inline constexpr Message ARGUMENTS_IGNORED = {
    "warning: arguments are ignored; datl2txt converts datl.bin in the folder it runs in",
    u"警告: 引数は無視しました。datl2txt は現在のフォルダーにある datl.bin を変換します"};

// A request to stop (Ctrl-C and the like).
inline constexpr Message INTERRUPTED_BEFORE_OUTPUT = {"interrupted; dat.txt was left as it is",
                                                      u"中断しました。dat.txt は変更していません"};
// dat.txt did not exist, and the run had just made it when the request came.
inline constexpr Message INTERRUPTED_OUTPUT_CREATED = {"interrupted; dat.txt was created empty",
                                                       u"中断しました。作成した dat.txt は空です"};
inline constexpr Message INTERRUPTED_FILE_HOLDS = {"interrupted; dat.txt holds the first <count> samples",
                                                   u"中断しました。dat.txt には最初の <count> 個のサンプルしかありません"};
inline constexpr Message INTERRUPTED_STREAM_RECEIVED = {
    "interrupted; dat.txt received the first <count> samples",
    u"中断しました。dat.txt には最初の <count> 個のサンプルしか送っていません"};
// A request to stop that came once every sample was written (while the files
// were being closed): dat.txt is whole.
inline constexpr Message INTERRUPTED_FILE_COMPLETE = {"interrupted; dat.txt holds all <count> samples",
                                                      u"中断しました。dat.txt には全 <count> 個のサンプルがあります"};
inline constexpr Message INTERRUPTED_STREAM_COMPLETE = {"interrupted; dat.txt received all <count> samples",
                                                        u"中断しました。dat.txt には全 <count> 個のサンプルを送りました"};

// The last resort, when something unforeseen ends the run.
inline constexpr Message OUT_OF_MEMORY = {"not enough memory; the run was stopped",
                                          u"メモリが足りません。変換を中止しました"};
inline constexpr Message INTERNAL_ERROR = {"internal error; the run was stopped", u"内部エラーです。変換を中止しました"};

// Follows WRITE_FAILED or an interruption line when dat.txt may still end
// in a torn line: cutting it back failed, or it is not a file on disk and
// its reader may hold part of a line (a stop that left part of one in the
// pipe, a reader that left after any text reached it).
inline constexpr Message TORN_SUFFIX = {"; its last line may be incomplete",
                                        u"。dat.txt の最後の行は途中で切れているかもしれません", MessageKind::suffix};

// Follows a failure's line once dat.txt was emptied: what it now holds, in
// the words of the interruption lines. A file on disk holds its samples, a
// pipe or FIFO received them; "all" once every sample was converted. After
// a close of dat.txt that failed, the system did not confirm that it keeps
// them.
inline constexpr Message HOLDS_FIRST_SUFFIX = {"; dat.txt holds the first <count> samples",
                                               u"。dat.txt には最初の <count> 個のサンプルしかありません", MessageKind::suffix};
inline constexpr Message HOLDS_ALL_SUFFIX = {"; dat.txt holds all <count> samples",
                                             u"。dat.txt には全 <count> 個のサンプルがあります", MessageKind::suffix};
inline constexpr Message RECEIVED_FIRST_SUFFIX = {"; dat.txt received the first <count> samples",
                                                  u"。dat.txt には最初の <count> 個のサンプルしか送っていません", MessageKind::suffix};
inline constexpr Message RECEIVED_ALL_SUFFIX = {"; dat.txt received all <count> samples",
                                                u"。dat.txt には全 <count> 個のサンプルを送りました", MessageKind::suffix};
inline constexpr Message MAY_NOT_HOLD_ALL_SUFFIX = {
    "; dat.txt may not hold all <count> samples",
    u"。dat.txt には全 <count> 個のサンプルがそろっていないかもしれません", MessageKind::suffix};

// Whether `message` follows another line's text rather than standing as a
// line of its own.
constexpr bool is_suffix(const Message& message)
{
    return message.kind == MessageKind::suffix;
}

// Console text on standard output, without the prefix, each shown as a line
// of its own (a progress message after the percentage's digits): the start
// message and a progress message's ending, as the established format has
// them; the key prompt, after a failure in a console window of the
// program's own.
inline constexpr Message START_MESSAGE = {{}, u"データ変換中...", MessageKind::established_console};
inline constexpr Message PROGRESS_SUFFIX = {{}, u"% 完了", MessageKind::established_console};
inline constexpr Message KEY_PROMPT = {"Press any key to close...", u"何かキーを押すとこのウィンドウを閉じます...",
                                       MessageKind::key_prompt};

// Every text above, once.
inline constexpr Message EVERY_MESSAGE[] = {
    STDOUT_IS_FILE, STDERR_IS_FILE, STDOUT_MAY_BE_FILE, STDERR_MAY_BE_FILE, NO_MEMORY_FOR_RUN, CANNOT_OPEN_INPUT,
    CANNOT_FIND_INPUT, CANNOT_CREATE_OUTPUT, SAME_FILE, OUTPUT_IN_USE, READ_FAILED, WRITE_FAILED,
    CLOSE_INPUT_FAILED, INPUT_CHANGED, ODD_LENGTH, ARGUMENTS_IGNORED, INTERRUPTED_BEFORE_OUTPUT,
    INTERRUPTED_OUTPUT_CREATED, INTERRUPTED_FILE_HOLDS, INTERRUPTED_STREAM_RECEIVED, INTERRUPTED_FILE_COMPLETE,
    INTERRUPTED_STREAM_COMPLETE, OUT_OF_MEMORY, INTERNAL_ERROR, TORN_SUFFIX, HOLDS_FIRST_SUFFIX, HOLDS_ALL_SUFFIX,
    RECEIVED_FIRST_SUFFIX, RECEIVED_ALL_SUFFIX, MAY_NOT_HOLD_ALL_SUFFIX, START_MESSAGE, PROGRESS_SUFFIX, KEY_PROMPT,
};

// The English form is absent exactly where the kind says so.
constexpr bool english_as_its_kind_says(const Message& message)
{
    return message.english.empty() == (message.kind == MessageKind::established_console);
}
static_assert([] {
    for (const Message& message : EVERY_MESSAGE) {
        if (!english_as_its_kind_says(message)) {
            return false;
        }
    }
    return true;
}());

// The Japanese words for the reasons the documents name, the same on every
// system (system_error.hpp: FILE_IN_USE among them). Any other reason is
// given in the system's words, with its number.
struct JapaneseReason {
    int error;
    std::u16string_view text;
};
extern const JapaneseReason JAPANESE_REASONS[];
extern const std::size_t JAPANESE_REASON_COUNT;

// The program's own words for FILE_IN_USE in English: the system's would
// be "access denied", and the user would look for a permission problem
// that is not there.
inline constexpr std::string_view ENGLISH_IN_USE_REASON = "in use by another program";

// A reason the system has no words for: its number after these.
inline constexpr Message NUMBERED_REASON = {"system error ", u"システムエラー "};

// Room for one line, in UTF-16 units; a longer line is cut (none of the
// lines above comes near it).
inline constexpr std::size_t LINE_UNITS = 256;

// Text gathered in a fixed buffer: takes no memory, so that a lack of it
// can be reported. What does not fit is left out.
template <std::size_t N>
struct FixedText {
    static constexpr std::size_t ROOM = N;
    char16_t units[N] = {};
    std::size_t size = 0;

    void append(std::u16string_view text)
    {
        for (const char16_t unit : text) {
            if (size < N) {
                units[size++] = unit;
            }
        }
    }
    void append_ascii(std::string_view text)
    {
        for (const char c : text) {
            if (size < N) {
                units[size++] = static_cast<char16_t>(static_cast<unsigned char>(c));
            }
        }
    }
    std::u16string_view view() const { return {units, size}; }
};

using MessageLine = FixedText<LINE_UNITS>;
using PlaceholderValue = FixedText<128>;

// The words for the failure `error` (system_error.hpp) in `language`: the
// program's own where it has them (in Japanese, JAPANESE_REASONS; in
// English, the C library's words for an errno value, as ever, and
// ENGLISH_IN_USE_REASON); otherwise the system's words and the number
// ("Exec format error (8)", "The specified network name is no longer available
// (64)"), or NUMBERED_REASON and the number where the system has no words.
PlaceholderValue reason_text(int error, Language language);

// A value given as ASCII: a file name or a count.
PlaceholderValue ascii_value(std::string_view value);

// A folder's name as a line shows it: whole when it has at most
// FOLDER_UNITS units, else its start and its end with "..." between them,
// FOLDER_UNITS units in all, never splitting a character.
inline constexpr std::size_t FOLDER_UNITS = 96;
PlaceholderValue folder_text(std::u16string_view folder);

// What fills a line's placeholders, by name: "<file>", "<reason>",
// "<count>" and "<folder>". A placeholder with no value stays as it is.
struct LineValues {
    std::u16string_view file;
    std::u16string_view reason;
    std::u16string_view count;
    std::u16string_view folder;
};

// A suffix (is_suffix) that follows a line's own text, with its count.
struct LineSuffix {
    const Message* message = nullptr; // none
    std::u16string_view count = {};
};

// The whole line as it is said: MESSAGE_PREFIX, `message` in `language`
// with its placeholders filled from `values`, then `suffix` with its count,
// then TORN_SUFFIX's words when `torn`, and the system's line break
// (SYSTEM_LINE_BREAK, platform/line_ending.hpp). Takes no memory.
MessageLine message_line(const Message& message, Language language, const LineValues& values,
                         const LineSuffix& suffix = {}, bool torn = false);

// The same for a line with at most one placeholder, which `value` fills
// whatever its name.
MessageLine message_line(const Message& message, Language language, std::u16string_view value = {},
                         bool torn = false);

// Console text as it is shown: `lead` (a progress message's digits), then
// `message` in `language` (Japanese in every language for established
// console text), then CR LF, the console text's line break on every
// platform (line_break.hpp). Takes no memory.
MessageLine console_line(const Message& message, Language language, std::string_view lead = {});
