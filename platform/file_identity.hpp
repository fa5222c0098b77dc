// Whether a standard stream is one of the program's two files, decided from
// what the system could tell about each: pure, so that the decision is
// checked on every platform; the asking is in system_file_*.cpp.
#pragma once

#include <cstdint>
#include <optional>

// Which file a handle is: the volume's serial number and the file's index
// on that volume. Two volumes can hold files of the same index, so both
// count.
struct FileIdentity {
    std::uint32_t volume;
    std::uint64_t index;
};

bool same_file_identity(const FileIdentity& a, const FileIdentity& b);

enum class StreamPlace {
    elsewhere,   // not the named file (or the named file does not exist)
    on_the_file, // the named file itself
    unknown,     // a file on disk that the system would not identify: it may be the named file
};

// Where a standard stream is, for a named file: `stream` and `named` are the
// identities the system gave, empty where it gave none.
StreamPlace place_of_stream(bool named_exists, bool stream_is_disk_file, const std::optional<FileIdentity>& stream,
                            const std::optional<FileIdentity>& named);
