#include "platform/standard_stream.hpp"

#include "platform/console_output.hpp"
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

#if defined(_WIN32)

void write_bytes_within(std::FILE* stream, const char* bytes, std::size_t size)
{
    std::fwrite(bytes, 1, size, stream);
    std::fflush(stream);
}

// A line for the console itself, with CR LF for its line break.
void write_to_console(std::FILE* stream, std::u16string_view line)
{
    std::fflush(stream);
    wchar_t units[LINE_BYTES];
    std::size_t size = 0;
    for (const char16_t unit : line) {
        if (unit == u'\n' && size < LINE_BYTES) {
            units[size++] = L'\r';
        }
        if (size < LINE_BYTES) {
            units[size++] = static_cast<wchar_t>(unit);
        }
    }
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), units,
                  static_cast<DWORD>(size), &written, nullptr);
}

#else

void write_bytes_within(std::FILE* stream, const char* bytes, std::size_t size)
{
    using Clock = std::chrono::steady_clock;
    std::fflush(stream);
    const int fd = fileno(stream);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(STALLED_STREAM_MS);
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        // A write is made only once the stream can take some of it, and a
        // line is far shorter than what a pipe takes at once.
        pollfd ready{fd, POLLOUT, 0};
        const int found = poll(&ready, 1, static_cast<int>(left));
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

void write_line_within(std::FILE* stream, std::u16string_view line)
{
    char bytes[LINE_BYTES];
    std::size_t size = 0;
    if (std::all_of(line.begin(), line.end(), [](char16_t unit) { return unit < 0x80; })) {
        size = shift_jis_of(line, bytes, sizeof bytes); // ASCII: the same bytes in every form
        write_bytes_within(stream, bytes, size);
        return;
    }
    switch (stream_form(stream)) {
    case ConsoleForm::windows_wide:
#if defined(_WIN32)
        write_to_console(stream, line);
        return;
#endif
    case ConsoleForm::shift_jis:
    case ConsoleForm::other_terminal: // lines come here in English
        size = shift_jis_of(line, bytes, sizeof bytes);
        break;
    case ConsoleForm::euc_jp:
        size = euc_jp_of(line, bytes, sizeof bytes);
        break;
    case ConsoleForm::utf8:
        size = utf8_of(line, bytes, sizeof bytes);
        break;
    }
    write_bytes_within(stream, bytes, size);
}
