#include "platform/standard_stream.hpp"

#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/text_encoding.hpp"

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// `text` with its line breaks as `stream` takes them, into `units` (at most
// LINE_BYTES of them). Returns how many. On Windows standard error writes
// each LF that no CR comes before as CR LF, as the text stream it used to
// be did (standard output, binary ever since console text went through
// it, keeps a bare LF); elsewhere nothing changes.
std::size_t with_line_breaks_of([[maybe_unused]] std::FILE* stream, std::u16string_view text, char16_t* units)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size() && size < LINE_BYTES; ++i) {
#if defined(_WIN32)
        if (stream == stderr && text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            units[size++] = u'\r';
            if (size == LINE_BYTES) {
                break;
            }
        }
#endif
        units[size++] = text[i];
    }
    return size;
}

#if defined(_WIN32)

void write_bytes_within(std::FILE* stream, const char* bytes, std::size_t size, int)
{
    std::fwrite(bytes, 1, size, stream);
    std::fflush(stream);
}

// Text for the console itself. False when the console would not take it.
bool write_to_console(std::FILE* stream, std::u16string_view text)
{
    std::fflush(stream);
    DWORD written = 0;
    // char16_t and wchar_t are both UTF-16 code units on Windows.
    return WriteConsoleW(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                         reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(text.size()), &written,
                         nullptr) != FALSE;
}

#else

void write_bytes_within(std::FILE* stream, const char* bytes, std::size_t size, int wait_ms)
{
    using Clock = std::chrono::steady_clock;
    std::fflush(stream);
    const int fd = fileno(stream);
    const bool until_stopped = wait_ms == WAIT_UNTIL_STOPPED;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(until_stopped ? 0 : wait_ms);
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if ((until_stopped && interrupted()) || (!until_stopped && left <= 0)) {
            return;
        }
        // A write is made only once the stream can take some of it, and a
        // line is far shorter than what a pipe takes at once.
        pollfd ready{fd, POLLOUT, 0};
        const int found = poll(&ready, 1, until_stopped ? -1 : static_cast<int>(left));
        if (found < 0 && errno == EINTR) {
            continue;
        }
        if (found <= 0) {
            return;
        }
        const ssize_t put = write(fd, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

#endif

} // namespace

void write_text_within(std::FILE* stream, std::u16string_view text, int wait_ms)
{
    char16_t units[LINE_BYTES];
    const std::u16string_view line(units, with_line_breaks_of(stream, text, units));
    char bytes[LINE_BYTES];
    std::size_t size = 0;
    if (std::all_of(line.begin(), line.end(), [](char16_t unit) { return unit < 0x80; })) {
        size = shift_jis_of(line, bytes, sizeof bytes); // ASCII: the same bytes in every form
        write_bytes_within(stream, bytes, size, wait_ms);
        return;
    }
    switch (stream_form(stream)) {
    case ConsoleForm::windows_wide:
#if defined(_WIN32)
        if (write_to_console(stream, line)) {
            return;
        }
#endif
        [[fallthrough]];
    case ConsoleForm::shift_jis:
    case ConsoleForm::other_terminal: // Japanese lines come here in English
        size = shift_jis_of(line, bytes, sizeof bytes);
        break;
    case ConsoleForm::euc_jp:
        size = euc_jp_of(line, bytes, sizeof bytes);
        break;
    case ConsoleForm::utf8:
        size = utf8_of(line, bytes, sizeof bytes);
        break;
    }
    write_bytes_within(stream, bytes, size, wait_ms);
}
