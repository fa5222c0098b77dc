#if defined(_WIN32)

#include "platform/system_file.hpp"

#include <cerrno>
#include <windows.h>

namespace {

// The errno value closest to a Windows error, so that every message gives
// its reason in the C library's words on every platform.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

int last_errno()
{
    return errno_of(GetLastError());
}

struct Identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

// A file's identity: the volume serial number and the file index. Both are
// compared, because some file systems report the volume as 0.
bool identity_of(HANDLE handle, Identity& out)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    out = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool same_identity(const Identity& a, const Identity& b)
{
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

// Moves the file position to `offset` bytes from the start; works past 4 GiB
// with the functions that every Windows since NT has.
bool seek_to(HANDLE handle, std::uint64_t offset)
{
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(handle, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

} // namespace

int open_for_reading(const char* name, SystemFile& file)
{
    // Others may go on reading and writing it, as with the C library's
    // fopen. A folder fails to open here (access denied).
    const HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_errno();
    }
    file = {handle, GetFileType(handle) == FILE_TYPE_DISK};
    return 0;
}

OutputOpening open_for_writing(const char* name, const SystemFile& input, SystemFile& file)
{
    // OPEN_ALWAYS creates a missing file and truncates nothing; sharing only
    // reading keeps a second writer out, and Windows checks that before
    // anything happens to the file.
    const HANDLE handle =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return {OutputOutcome::in_use, 0};
        }
        return {OutputOutcome::failed, errno_of(error)};
    }
    Identity output_identity{};
    Identity input_identity{};
    if (identity_of(handle, output_identity) && identity_of(input.handle, input_identity) &&
        same_identity(output_identity, input_identity)) {
        CloseHandle(handle);
        return {OutputOutcome::same_as_input, 0};
    }
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
    if (regular && !(seek_to(handle, 0) && SetEndOfFile(handle))) {
        const int error = last_errno();
        CloseHandle(handle);
        return {OutputOutcome::failed, error};
    }
    file = {handle, regular};
    return {OutputOutcome::opened, 0};
}

std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error)
{
    DWORD got = 0;
    if (!ReadFile(file.handle, bytes, static_cast<DWORD>(size), &got, nullptr)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
            return 0; // the writing end of a pipe has closed: the data ended
        }
        error = errno_of(failure);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written)
{
    written = 0;
    while (written < size) {
        DWORD put = 0;
        const bool ok = WriteFile(file.handle, static_cast<const char*>(bytes) + written,
                                  static_cast<DWORD>(size - written), &put, nullptr);
        written += put;
        if (!ok) {
            return last_errno();
        }
        if (put == 0) {
            return EIO;
        }
    }
    return 0;
}

int cut_to(SystemFile& file, std::uint64_t length)
{
    return seek_to(file.handle, length) && SetEndOfFile(file.handle) ? 0 : last_errno();
}

int close_file(SystemFile& file)
{
    return CloseHandle(file.handle) ? 0 : last_errno();
}

StreamsOnFile standard_streams_on(const char* name)
{
    // Opened for no access at all: that never conflicts with how others
    // hold the file.
    const HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return {false, false};
    }
    Identity named_identity{};
    const bool known = identity_of(named, named_identity);
    CloseHandle(named);
    const auto is_named = [&](DWORD which) {
        Identity identity{};
        return known && identity_of(GetStdHandle(which), identity) && same_identity(identity, named_identity);
    };
    return {is_named(STD_OUTPUT_HANDLE), is_named(STD_ERROR_HANDLE)};
}

#endif
