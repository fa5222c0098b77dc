#include "platform/standard_stream.hpp"

#include "platform/bounded_write.hpp"
#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/text_encoding.hpp"

#include <algorithm>

#if defined(_WIN32)
#include <atomic>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)

// One write that a helper thread makes: its own copy of the text, kept
// until the write returns, so that a write the caller gave up on touches
// nothing the caller frees. Static and trivially destroyed: a helper still
// blocked when the process ends finds it there.
struct HelperJob {
    std::atomic<bool> held{false};
    HANDLE handle = nullptr;
    bool to_console = false; // WriteConsoleW first; the bytes if it refuses
    char16_t units[LINE_BYTES] = {};
    std::size_t unit_count = 0;
    char bytes[LINE_BYTES] = {};
    std::size_t byte_count = 0;
};
HelperJob helper_jobs[HELPER_WRITES];

HelperJob* claim_job()
{
    for (HelperJob& job : helper_jobs) {
        if (!job.held.exchange(true)) {
            return &job;
        }
    }
    return nullptr;
}

// `units` to the console `handle` (`to_console`), or else `bytes`, once.
void write_text(HANDLE handle, bool to_console, std::u16string_view units, const char* bytes, std::size_t size)
{
    DWORD written = 0;
    // char16_t and wchar_t are both UTF-16 code units on Windows.
    if (to_console && WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(units.data()),
                                    static_cast<DWORD>(units.size()), &written, nullptr) != FALSE) {
        return;
    }
    for (std::size_t done = 0; done < size; done += written) {
        if (WriteFile(handle, bytes + done, static_cast<DWORD>(size - done), &written, nullptr) == FALSE ||
            written == 0) {
            return;
        }
    }
}

void write_job(HelperJob& job)
{
    write_text(job.handle, job.to_console, {job.units, job.unit_count}, job.bytes, job.byte_count);
}

DWORD WINAPI helper(void* argument)
{
    HelperJob& job = *static_cast<HelperJob*>(argument);
    write_job(job);
    job.held.store(false);
    return 0;
}

// `units` (for the console) or `bytes` to `stream`: a line with a time
// limit to a pipe or a console by a helper thread that the caller waits for
// at most `wait_ms`, anything else on this thread (line_write_way).
void write_within(std::FILE* stream, std::u16string_view units, bool to_console, const char* bytes,
                  std::size_t size, int wait_ms)
{
    std::fflush(stream);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    const HelperWait wait = helper_wait(wait_ms);
    const bool bounded = !wait.ends_on_stop;
    const bool open = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    const bool may_stall = open && GetFileType(handle) != FILE_TYPE_DISK;
    const bool stop_came = wait.ends_on_stop && interrupted();
    HelperJob* const job = open && !stop_came && may_stall && bounded ? claim_job() : nullptr;
    HANDLE thread = nullptr;
    if (job != nullptr) {
        job->handle = handle;
        job->to_console = to_console;
        job->unit_count = std::min(units.size(), LINE_BYTES);
        std::copy_n(units.data(), job->unit_count, job->units);
        job->byte_count = std::min(size, LINE_BYTES);
        std::copy_n(bytes, job->byte_count, job->bytes);
        // A small stack: the helper makes one call.
        thread = CreateThread(nullptr, 64 * 1024, helper, job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    switch (line_write_way(open, stop_came, may_stall, bounded, job != nullptr, thread != nullptr)) {
    case LineWrite::by_helper:
        WaitForSingleObject(thread, wait.ms);
        CloseHandle(thread); // the thread goes on, if it must, and ends with the process
        return;
    case LineWrite::on_this_thread:
        if (job != nullptr) {
            write_job(*job);
            job->held.store(false);
        } else {
            write_text(handle, to_console, units, bytes, size);
        }
        return;
    case LineWrite::given_up:
        return;
    }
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
    char bytes[LINE_BYTES];
    std::size_t size = 0;
    [[maybe_unused]] bool to_console = false;
    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; })) {
        size = shift_jis_of(text, bytes, sizeof bytes); // ASCII: the same bytes in every form
    } else {
        switch (stream_form(stream)) {
        case ConsoleForm::windows_wide:
            to_console = true;
            [[fallthrough]]; // the bytes a pipe gets, if the console refuses the units
        case ConsoleForm::shift_jis:
        case ConsoleForm::other_terminal: // Japanese lines come here in English
            size = shift_jis_of(text, bytes, sizeof bytes);
            break;
        case ConsoleForm::euc_jp:
            size = euc_jp_of(text, bytes, sizeof bytes);
            break;
        case ConsoleForm::utf8:
            size = utf8_of(text, bytes, sizeof bytes);
            break;
        }
    }
#if defined(_WIN32)
    write_within(stream, text, to_console, bytes, size, wait_ms);
#else
    write_bytes_within(stream, bytes, size, wait_ms);
#endif
}
