// Files through the operating system's own handles (POSIX descriptors,
// Windows handles), with what the run needs beyond a stream: knowing whether
// two names are one file, holding dat.txt against other writers, and cutting
// a file back. Every failure comes back as an errno value, never thrown.
// A call that blocks (an open of a FIFO, a read or write of a pipe) and is
// broken by a request to stop (interruption.hpp) fails with EINTR; other
// signals never end a call.
#pragma once

#include "platform/file_identity.hpp"

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
using FileHandle = void*;
#else
using FileHandle = int;
#endif

struct SystemFile {
    FileHandle handle;
    bool regular; // a file on disk with a length, not a pipe or a device
};

// Opens `name` for reading. Returns 0, or errno: a folder is refused
// (EISDIR on POSIX; Windows refuses it itself). Pipes and devices open.
int open_for_reading(const char* name, SystemFile& file);

enum class OutputOutcome {
    opened,        // empty now, and held against other writers
    failed,        // `error` says why; nothing was changed
    same_as_input, // `name` is the file `input` reads (a link); untouched
    in_use,        // another writer holds it; untouched
};
struct OutputOpening {
    OutputOutcome outcome;
    int error;
};

// Opens `name` for writing, creating it if it is missing, and makes it
// empty, in this order: open without truncating; refuse if it is the very
// file that `input` has open; hold it so that no second writer can open it
// the same way (POSIX: an exclusive non-blocking flock, skipped where the
// file system has no locks; Windows: a share mode that lets others only
// read, checked by the open itself); then truncate a regular file. Holding
// ends when the file is closed. A request to stop that has come before the
// truncation closes the file unchanged: `failed` with EINTR.
OutputOpening open_for_writing(const char* name, const SystemFile& input, SystemFile& file);

// Reads up to `size` bytes into `bytes`. Returns how many (0 at the end of
// the data), or -1 with `error` set.
std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error);

// Writes all `size` bytes. Returns 0, or errno; `written` says how many
// bytes reached the file either way. POSIX: a request to stop that cuts a
// write short ends it with EINTR (interruption.hpp).
int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written);

// Cuts a regular file back to its first `length` bytes. Returns 0 or errno.
int cut_to(SystemFile& file, std::uint64_t length);

// Closes the file. Returns 0 or errno.
int close_file(SystemFile& file);

// Where standard output and error are with respect to the file `name`:
// elsewhere when it does not exist. POSIX always knows (fstat); Windows
// asks in the ways that need the least access first, and a stream on disk
// that no way identifies (a handle opened for writing only, or one that
// wine received from a Unix shell's redirection) is unknown. Windows opens
// the named file only when a standard stream is a file on disk, so that a
// FIFO is opened by the run alone.
struct StreamsOnFile {
    StreamPlace output;
    StreamPlace error;
};
StreamsOnFile standard_streams_on(const char* name);
