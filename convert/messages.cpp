/*
 * Builds the program's lines in fixed buffers, so that a failure can be reported when memory is
 * short. The value for a line, a reason from reason_text or a name or count from ascii_value, is
 * made first; message_line then puts its view into the template and ends the line in LF.
 * console_line takes no value, only leading text, and ends its line in CR LF.
 */
#include "convert/messages.hpp"

#include "convert/line_break.hpp"

#include "platform/system_error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

// Searched from the top, and the first match wins; an error without a row falls through to the
// system's words.
const JapaneseReason JAPANESE_REASONS[] = {
    {ENOENT, u"ファイルまたはフォルダーがありません"},
    {EACCES, u"アクセスが拒否されました"},
    {EPERM, u"この操作は許可されていません"},
    {EISDIR, u"フォルダーです"},
    {ENOSPC, u"ディスクの空き容量が足りません"},
    {EFBIG, u"ファイルが大きすぎます"},
    {EROFS, u"読み取り専用のファイルシステムです"},
    {EIO, u"入出力エラーが発生しました"},
    {EPIPE, u"パイプの読み取り側が閉じられました"},
    {ENOMEM, u"メモリが足りません"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENAMETOOLONG, u"ファイル名が長すぎます"},
    {EBADF, u"ファイルハンドルが無効です"},
#if defined(EDQUOT)
    {EDQUOT, u"ディスククォータの上限を超えました"},
#endif
    {FILE_IN_USE, u"ほかのプログラムが使用中です"},
};
// The header declares the array without a size, so code that sees only the header needs this count
// to walk it.
const std::size_t JAPANESE_REASON_COUNT = std::size(JAPANESE_REASONS);

PlaceholderValue ascii_value(std::string_view value)
{
    PlaceholderValue text;
    text.append_ascii(value);
    return text;
}

namespace {

// `value` in decimal, without memory.
void append_number(PlaceholderValue& text, unsigned long value)
{
    char digits[12];
    std::size_t count = 0;
    // Runs at least once, so that 0 still gives one digit; the digits come out lowest first and
    // are then appended backwards.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text.append_ascii({&digits[--count], 1});
    }
}

} // namespace

PlaceholderValue reason_text(int error, Language language)
{
    PlaceholderValue text;
    if (language == Language::japanese) {
        for (const JapaneseReason& reason : JAPANESE_REASONS) {
            if (reason.error == error) {
                text.append(reason.text);
                return text;
            }
        }
    } else if (error == FILE_IN_USE) {
        text.append_ascii(ENGLISH_IN_USE_REASON);
        return text;
    }
    char16_t words[PlaceholderValue::ROOM];
    // A size of 0 means the system has no words, and the number alone must identify the failure.
    const std::size_t size = system_words(error, language, words, std::size(words));
    const unsigned long number = is_windows_error(error) ? windows_code(error) : static_cast<unsigned long>(error);
    if (size == 0) {
        if (language == Language::japanese) {
            text.append(NUMBERED_REASON.japanese);
        } else {
            text.append_ascii(NUMBERED_REASON.english);
        }
        append_number(text, number);
        return text;
    }
    text.append({words, size});
    // English keeps the C library's words alone, as it always has.
    if (language == Language::japanese || is_windows_error(error)) {
        text.append_ascii(" (");
        append_number(text, number);
        text.append_ascii(")");
    }
    return text;
}

MessageLine message_line(const Message& message, Language language, std::u16string_view value, bool torn)
{
    MessageLine line;
    line.append_ascii(MESSAGE_PREFIX);
    // The template in the line's language, as UTF-16: English is ASCII.
    FixedText<LINE_UNITS> text;
    if (language == Language::japanese) {
        text.append(message.japanese);
    } else {
        text.append_ascii(message.english);
    }
    std::u16string_view rest = text.view();
    // The search stops after one replacement, so text inside `value` that looks like a placeholder
    // stays as it is. Without a placeholder, `value` is ignored and the template goes out whole.
    for (const std::u16string_view placeholder : {u"<file>", u"<reason>", u"<count>"}) {
        if (const std::size_t at = rest.find(placeholder); at != std::u16string_view::npos) {
            line.append(rest.substr(0, at));
            line.append(value);
            rest = rest.substr(at + placeholder.size());
            break;
        }
    }
    line.append(rest);
    if (torn) {
        if (language == Language::japanese) {
            line.append(TORN_SUFFIX.japanese);
        } else {
            line.append_ascii(TORN_SUFFIX.english);
        }
    }
    line.append(u"\n");
    return line;
}

MessageLine console_line(const Message& message, Language language, std::string_view lead)
{
    MessageLine line;
    line.append_ascii(lead);
    // PROGRESS_SUFFIX has no English form, so a lead of "10" gets the Japanese ending in either
    // language.
    if (language == Language::japanese || message.english.empty()) {
        line.append(message.japanese);
    } else {
        line.append_ascii(message.english);
    }
    line.append_ascii(LINE_BREAK);
    return line;
}
