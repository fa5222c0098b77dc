#include "convert/messages.hpp"

#include "convert/line_break.hpp"

#include "platform/line_ending.hpp"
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

PlaceholderValue folder_text(std::u16string_view folder)
{
    static_assert(FOLDER_UNITS <= PlaceholderValue::ROOM);
    PlaceholderValue text;
    if (folder.size() <= FOLDER_UNITS) {
        text.append(folder);
        return text;
    }
    constexpr std::u16string_view GAP = u"...";
    const auto high_surrogate = [](char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; };
    const auto low_surrogate = [](char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; };
    std::size_t head = FOLDER_UNITS / 3;
    std::size_t tail_from = folder.size() - (FOLDER_UNITS - head - GAP.size());
    if (high_surrogate(folder[head - 1])) {
        --head;
    }
    if (low_surrogate(folder[tail_from])) {
        ++tail_from;
    }
    text.append(folder.substr(0, head));
    text.append(GAP);
    text.append(folder.substr(tail_from));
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

namespace {

// `text` with each placeholder that `values` has a value for replaced by it.
void append_filled(MessageLine& line, std::u16string_view text, const LineValues& values)
{
    const struct {
        std::u16string_view name;
        std::u16string_view value;
    } named[] = {{u"<file>", values.file},
                 {u"<reason>", values.reason},
                 {u"<count>", values.count},
                 {u"<folder>", values.folder}};
    while (!text.empty()) {
        const std::size_t open = text.find(u'<');
        line.append(text.substr(0, open));
        if (open == std::u16string_view::npos) {
            return;
        }
        text = text.substr(open);
        std::size_t taken = 1;
        std::u16string_view value = text.substr(0, 1);
        for (const auto& placeholder : named) {
            if (text.starts_with(placeholder.name) && !placeholder.value.empty()) {
                taken = placeholder.name.size();
                value = placeholder.value;
            }
        }
        line.append(value);
        text = text.substr(taken);
    }
}

// `message` in `language` as UTF-16 (English is ASCII).
void append_template(MessageLine& line, const Message& message, Language language, const LineValues& values)
{
    FixedText<LINE_UNITS> text;
    if (language == Language::japanese) {
        text.append(message.japanese);
    } else {
        text.append_ascii(message.english);
    }
    append_filled(line, text.view(), values);
}

} // namespace

MessageLine message_line(const Message& message, Language language, const LineValues& values,
                         const LineSuffix& suffix, bool torn)
{
    MessageLine line;
    line.append_ascii(MESSAGE_PREFIX);
    append_template(line, message, language, values);
    if (suffix.message != nullptr) {
        append_template(line, *suffix.message, language, {{}, {}, suffix.count, {}});
    }
    if (torn) {
        append_template(line, TORN_SUFFIX, language, LineValues{});
    }
    line.append(SYSTEM_LINE_BREAK);
    return line;
}

MessageLine message_line(const Message& message, Language language, std::u16string_view value, bool torn)
{
    return message_line(message, language, {value, value, value, value}, {}, torn);
}

MessageLine console_line(const Message& message, Language language, std::string_view lead)
{
    MessageLine line;
    line.append_ascii(lead);
    if (language == Language::japanese || message.kind == MessageKind::established_console) {
        line.append(message.japanese);
    } else {
        line.append_ascii(message.english);
    }
    line.append_ascii(LINE_BREAK);
    return line;
}
