#if !defined(_WIN32)

#include "platform/system_file.hpp"

#include "platform/interruption.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// Opens `name` as open(2) does, unless a request to stop has come (an open
// can wait for a FIFO's other end for good). Returns the descriptor, or -1
// with errno set (EINTR for a request to stop).
int open_unless_stopped(const char* name, int flags, mode_t mode = 0)
{
    for (;;) {
        if (interrupted()) {
            errno = EINTR;
            return -1;
        }
        const int fd = open(name, flags, mode);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

// Opens `name` for writing, creating it if it is missing (through a link
// whose target is missing, too: O_EXCL would refuse that link, so it is
// not used); `created` says whether it was missing, and is set only once
// the create has succeeded.
int open_or_create(const char* name, bool& created)
{
    created = false;
    if (const int fd = open_unless_stopped(name, O_WRONLY | O_CLOEXEC); fd >= 0 || errno != ENOENT) {
        return fd;
    }
    const int fd = open_unless_stopped(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    created = fd >= 0;
    return fd;
}

// Takes an exclusive lock on `fd` without waiting, as a stop cannot break
// it: 0, or flock's failure (EWOULDBLOCK: another holder).
int lock_without_waiting(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

StreamsOnFile streams_on(const struct stat& file)
{
    const auto place = [&](int fd) {
        struct stat info {};
        return fstat(fd, &info) == 0 && same_file(info, file) ? StreamPlace::on_the_file : StreamPlace::elsewhere;
    };
    return {place(STDOUT_FILENO), place(STDERR_FILENO)};
}

} // namespace

int open_for_reading(const char* name, SystemFile& file)
{
    const int fd = open_unless_stopped(name, O_RDONLY | O_CLOEXEC);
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
    bool created = false;
    const int fd = open_or_create(name, created);
    if (fd < 0) {
        return {OutputOutcome::failed, errno, created};
    }
    struct stat info {};
    struct stat input_info {};
    if (fstat(fd, &info) != 0 || fstat(input.handle, &input_info) != 0) {
        return {OutputOutcome::failed, close_failed(fd, errno), created};
    }
    if (same_file(info, input_info)) {
        close(fd);
        return {OutputOutcome::same_as_input, 0, created};
    }
    if (lock_without_waiting(fd) == EWOULDBLOCK) {
        close(fd);
        return {OutputOutcome::in_use, 0, created};
    }
    // Any other lock failure means the file system offers no locks (ENOLCK,
    // EOPNOTSUPP, EINVAL on some network and special file systems): the run
    // goes on without one.
    file = {fd, S_ISREG(info.st_mode)};
    return {OutputOutcome::opened, 0, created};
}

namespace {

// Gives `name` a new empty file of its own in place of `file` (`earlier`
// its state), as empty_file says: made beside it under a name no one else
// uses, with the earlier file's permissions, locked, then renamed over
// `name`. The earlier file is closed only then, so that no second run
// finds either file unlocked.
int replace_with_own_file(const char* name, const struct stat& earlier, SystemFile& file)
{
    char temporary[PATH_MAX];
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        const int length = std::snprintf(temporary, sizeof temporary, "%s.datl2txt-%ld-%u", name,
                                         static_cast<long>(getpid()), attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
            return ENAMETOOLONG;
        }
        fd = open_unless_stopped(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt == 99)) {
            return errno;
        }
    }
    const auto given_up = [&](int error) {
        unlink(temporary);
        return close_failed(fd, error);
    };
    if (fchmod(fd, earlier.st_mode & 0777) != 0) {
        return given_up(errno);
    }
    // A file system without locks goes on without one, as open_for_writing
    // does; no one else can hold a file just made under a name of its own.
    lock_without_waiting(fd);
    if (rename(temporary, name) != 0) {
        return given_up(errno);
    }
    // The earlier file keeps its bytes under its other names; a failure to
    // let go of it changes nothing in it.
    close(file.handle);
    file.handle = fd;
    return 0;
}

} // namespace

int empty_file(const char* name, SystemFile& file)
{
    if (interrupted()) {
        return EINTR;
    }
    struct stat info {};
    if (fstat(file.handle, &info) != 0) {
        return errno;
    }
    if (!file.regular) {
        return 0;
    }
    if (info.st_nlink > 1) {
        struct stat named {};
        if (lstat(name, &named) != 0) {
            return errno;
        }
        if (!S_ISLNK(named.st_mode)) {
            return replace_with_own_file(name, info, file);
        }
    }
    if (info.st_size > 0 && ftruncate(file.handle, 0) != 0) {
        return errno;
    }
    return 0;
}

FileState state_of_file(const SystemFile& file)
{
    struct stat info {};
    if (!file.regular || fstat(file.handle, &info) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_mtim.tv_sec),
            static_cast<std::uint64_t>(info.st_mtim.tv_nsec)};
}

bool still_named(const char* name, const SystemFile& file)
{
    struct stat held {};
    if (fstat(file.handle, &held) != 0) {
        return true;
    }
    struct stat named {};
    return stat(name, &named) == 0 && same_file(named, held);
}

std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error)
{
    for (;;) {
        // A pipe or a device can wait for more for good.
        if (!file.regular && interrupted()) {
            error = EINTR;
            return -1;
        }
        const ssize_t got = read(file.handle, bytes, size);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written)
{
    written = 0;
    while (written < size) {
        // A reader that takes nothing more would hold the rest for good;
        // this is looked at before every piece, so a request to stop that
        // cut the last one short ends the write too.
        if (!file.regular && interrupted()) {
            return EINTR;
        }
        const ssize_t put = write(file.handle, static_cast<const char*>(bytes) + written, size - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (put == 0) {
            return EIO;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

bool holds_unread_text(const SystemFile& file)
{
    struct stat info {};
    int unread = 0;
    return !file.regular && fstat(file.handle, &info) == 0 && S_ISFIFO(info.st_mode) &&
           ioctl(file.handle, FIONREAD, &unread) == 0 && unread > 0;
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

StreamsOnFile standard_streams_on(const SystemFile& file)
{
    struct stat info {};
    if (fstat(file.handle, &info) != 0) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    return streams_on(info);
}

StreamsOnFile standard_streams_on(const char* name)
{
    struct stat named {};
    if (stat(name, &named) != 0) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    return streams_on(named);
}

#endif
