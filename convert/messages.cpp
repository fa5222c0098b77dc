#include "convert/messages.hpp"

#include "platform/standard_stream.hpp"

#include <cerrno>
#include <cstring>
#include <string>

const JapaneseReason JAPANESE_REASONS[] = {
    {ENOENT, u"ファイルまたはフォルダーがありません"},
    {EACCES, u"アクセスが拒否されました"},
    {EPERM, u"この操作は許可されていません"},
    {EISDIR, u"フォルダーです"},
    {ENOSPC, u"ディスクの空き容量が足りません"},
    {EFBIG, u"ファイルが大きすぎます"},
    {EROFS, u"読み取り専用のドライブです"},
    {EIO, u"入出力エラーが発生しました"},
    {EPIPE, u"パイプの読み取り側が閉じられました"},
    {ENOMEM, u"メモリが足りません"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENAMETOOLONG, u"ファイル名が長すぎます"},
    {EBADF, u"ファイル ハンドルが無効です"},
};
const std::size_t JAPANESE_REASON_COUNT = std::size(JAPANESE_REASONS);

PlaceholderValue ascii_value(std::string_view value)
{
    PlaceholderValue text;
    text.append_ascii(value);
    return text;
}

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
    }
    text.append_ascii(std::strerror(error));
    if (language == Language::japanese) {
        // The number, without memory: at most ten digits.
        char digits[12];
        std::size_t count = 0;
        for (unsigned value = static_cast<unsigned>(error < 0 ? -error : error); count == 0 || value != 0;
             value /= 10) {
            digits[count++] = static_cast<char>('0' + value % 10);
        }
        text.append_ascii(" (");
        while (count > 0) {
            text.append_ascii({&digits[--count], 1});
        }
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

void print_message(std::FILE* stream, const MessageLine& line)
{
    write_line_within(stream, line.view());
}
