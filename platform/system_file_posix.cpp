#if !defined(_WIN32)

#include "platform/system_file.hpp"

#include "platform/interruption.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes `fd` on a failure path, keeping the failure's errno.
int close_failed(int fd, int error)
{
    close(fd);
    return error;
}

// Whether a call that failed with `error` is made again: only when a signal
// other than a request to stop broke into it. An open of a FIFO, or a read
// or write of a pipe, can block for as long as the other end waits; a
// request to stop ends it with EINTR instead.
bool retry_after(int error)
{
    return error == EINTR && !interrupted();
}

} // namespace

int open_for_reading(const char* name, SystemFile& file)
{
    int fd = -1;
    while ((fd = open(name, O_RDONLY | O_CLOEXEC)) < 0 && retry_after(errno)) {
    }
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return close_failed(fd, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return close_failed(fd, EISDIR);
    }
    file = {fd, S_ISREG(info.st_mode)};
    return 0;
}

OutputOpening open_for_writing(const char* name, const SystemFile& input, SystemFile& file)
{
    // No O_TRUNC: nothing may change before the checks below.
    int fd = -1;
    while ((fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) < 0 && retry_after(errno)) {
    }
    if (fd < 0) {
        return {OutputOutcome::failed, errno};
    }
    struct stat info {};
    struct stat input_info {};
    if (fstat(fd, &info) != 0 || fstat(input.handle, &input_info) != 0) {
        return {OutputOutcome::failed, close_failed(fd, errno)};
    }
    if (same_file(info, input_info)) {
        close(fd);
        return {OutputOutcome::same_as_input, 0};
    }
    int locked = 0;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return {OutputOutcome::in_use, 0};
    }
    // Any other lock failure means the file system offers no locks (ENOLCK,
    // EOPNOTSUPP, EINVAL on some network and special file systems): the run
    // goes on without one.
    // A request to stop that came while opening leaves the file unchanged.
    if (interrupted()) {
        close(fd);
        return {OutputOutcome::failed, EINTR};
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0 && ftruncate(fd, 0) != 0) {
        return {OutputOutcome::failed, close_failed(fd, errno)};
    }
    file = {fd, S_ISREG(info.st_mode)};
    return {OutputOutcome::opened, 0};
}

std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error)
{
    for (;;) {
        const ssize_t got = read(file.handle, bytes, size);
        if (got >= 0) {
            return got;
        }
        if (!retry_after(errno)) {
            error = errno;
            return -1;
        }
    }
}

int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written)
{
    written = 0;
    while (written < size) {
        const ssize_t put = write(file.handle, static_cast<const char*>(bytes) + written, size - written);
        if (put < 0) {
            if (retry_after(errno)) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO;
        }
        written += static_cast<std::size_t>(put);
        // A request to stop cuts a blocked write short: the rest would
        // block again (a reader that takes nothing), so the write ends here.
        if (written < size && interrupted()) {
            return EINTR;
        }
    }
    return 0;
}

int cut_to(SystemFile& file, std::uint64_t length)
{
    return ftruncate(file.handle, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int close_file(SystemFile& file)
{
    // POSIX leaves a descriptor's state unspecified after a failed close:
    // it is never retried.
    return close(file.handle) == 0 ? 0 : errno;
}

StreamsOnFile standard_streams_on(const char* name)
{
    struct stat named {};
    if (stat(name, &named) != 0) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    const auto place = [&](int fd) {
        struct stat info {};
        return fstat(fd, &info) == 0 && same_file(info, named) ? StreamPlace::on_the_file : StreamPlace::elsewhere;
    };
    return {place(STDOUT_FILENO), place(STDERR_FILENO)};
}

#endif
