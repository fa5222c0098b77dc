#include "platform/standard_stream.hpp"

#if defined(_WIN32)

void write_line_within(std::FILE* stream, std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

#else

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

void write_line_within(std::FILE* stream, std::string_view bytes)
{
    using Clock = std::chrono::steady_clock;
    std::fflush(stream);
    const int fd = fileno(stream);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(STALLED_STREAM_MS);
    std::size_t done = 0;
    while (done < bytes.size()) {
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
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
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
