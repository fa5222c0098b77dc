// Files through the operating system's own handles (POSIX descriptors,
// Windows handles), with what the run needs beyond a stream: knowing whether
// two names are one file, holding dat.txt against other writers, and cutting
// a file back. Every failure comes back as system_error.hpp says (an errno
// value, or a Windows error with its own number), never thrown.
// A call that can wait for another program (an open, which waits for a
// FIFO's other end; a read or write of anything but a file on disk) is not
// started once a request to stop has come (interruption.hpp), and one that
// such a request breaks into ends there: both fail with EINTR. Other
// signals never end a call, and reads and writes of a file on disk, which
// never wait for anyone, go on after a request to stop.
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

// Opens `name` for reading. Returns 0, or the failure: a folder is refused
// with EISDIR. Pipes and devices open.
int open_for_reading(const char* name, SystemFile& file);

enum class OutputOutcome {
    opened,        // held against other writers, not yet changed
    failed,        // `error` says why (EINTR: a request to stop came
                   // before it was opened); nothing was changed
    same_as_input, // `name` is the file `input` reads (a link); untouched
    in_use,        // another writer holds it; untouched
};
struct OutputOpening {
    OutputOutcome outcome;
    int error;
    // This open made the file: it did not exist before (it stays, empty,
    // whatever follows). Never set when the open failed.
    bool created;
};

// Opens `name` for writing, creating it if it is missing, and changes
// nothing in it: open without truncating; refuse if it is the very file
// that `input` has open; hold it so that no second writer can open it the
// same way (POSIX: an exclusive non-blocking flock, skipped where the file
// system has no locks; Windows: a share mode that lets others only read,
// checked by the open itself). Holding ends when the file is closed.
OutputOpening open_for_writing(const char* name, const SystemFile& input, SystemFile& file);

// Makes the file that open_for_writing opened as `name` empty, if it is a
// file on disk (nothing else holds earlier text). When that file has other
// hard links (a backup made with cp -al), it is not emptied: `name` gets a
// new empty file of its own in its place (made beside it, held the same
// way, then renamed over it), `file` becomes that one, and the earlier file
// stays byte for byte as it was under its other names. A name that is a
// symbolic link is emptied through the link as ever. A request to stop
// that has come leaves it as it is: EINTR. Returns 0 or errno, with `name`
// and its file as they were.
int empty_file(const char* name, SystemFile& file);

// Reads up to `size` bytes into `bytes`. Returns how many (0 at the end of
// the data), or -1 with `error` set.
std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error);

// Writes all `size` bytes. Returns 0, or errno; `written` says how many
// bytes reached the file either way. To anything but a file on disk, a
// request to stop ends it with EINTR, also one that came before it or
// between two of its pieces: a reader that has stalled never holds it.
int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written);

// Whether `file` is a pipe or FIFO that holds text its reader has not yet
// taken (FIONREAD): a reader that leaves, or is ended, now may hold part of
// a line. False for anything else, and where the system cannot tell
// (Windows).
bool holds_unread_text(const SystemFile& file);

// What a file on disk is like at one moment: its length and the time of
// its last write (in the system's own units). Not `known` for anything but
// a file on disk, or where the system would not tell.
struct FileState {
    bool known;
    std::uint64_t size;
    std::uint64_t written_at_seconds;
    std::uint64_t written_at_fraction;
};
FileState state_of_file(const SystemFile& file);

// Whether `name` still names the file that `file` has open: false once it
// was removed or replaced (renamed over, written anew under that name);
// true also where the system would not identify either.
bool still_named(const char* name, const SystemFile& file);

// Cuts a regular file back to its first `length` bytes. Returns 0 or errno.
int cut_to(SystemFile& file, std::uint64_t length);

// Closes the file. Returns 0 or errno.
int close_file(SystemFile& file);

// Where standard output and error are with respect to a file. POSIX
// always knows (fstat); Windows asks in the ways that need the least access
// first, and a stream on disk that no way identifies (a handle opened for
// writing only, or one that wine received from a Unix shell's redirection)
// is unknown; it asks nothing unless a standard stream is a file on disk.
struct StreamsOnFile {
    StreamPlace output;
    StreamPlace error;
};

// ... with respect to `file`, which the run holds open: the file is not
// opened again (a second open and close of a FIFO would end its writer).
StreamsOnFile standard_streams_on(const SystemFile& file);

// ... with respect to the file `name`, which the run has not opened:
// elsewhere when it does not exist. POSIX looks it up without opening it;
// Windows opens it to read its attributes alone.
StreamsOnFile standard_streams_on(const char* name);
