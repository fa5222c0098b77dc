#if defined(_WIN32)

#include "platform/system_file.hpp"

#include "platform/interruption.hpp"
#include "platform/system_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <windows.h>

namespace {

int last_error()
{
    return error_of_windows_code(GetLastError());
}

// The failure of an open of `name`: Windows refuses to open a folder as a
// file with "access denied", which is told apart here.
int open_error(const char* name, DWORD code)
{
    const int error = error_of_windows_code(code);
    if (error == EACCES) {
        const DWORD attributes = GetFileAttributesA(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
    }
    return error;
}

// The NT native calls that identify a file with no particular access
// right. Taken from ntdll at run time: it is not among the imports that
// every Windows since XP offers to a program linked the usual way.
struct IoStatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using NtQueryFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
constexpr int FILE_STANDARD_INFORMATION_CLASS = 5;
constexpr int FILE_INTERNAL_INFORMATION_CLASS = 6;
constexpr int FILE_FS_VOLUME_INFORMATION_CLASS = 1;
constexpr LONG STATUS_BUFFER_OVERFLOW_CODE = static_cast<LONG>(0x80000005);

template <typename Function>
Function from_ntdll(const char* name)
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const FARPROC found = ntdll == nullptr ? nullptr : GetProcAddress(ntdll, name);
    // Through void (*)(), which converts to any function pointer type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The identity through the native calls: the file index and the volume's
// serial number, neither of which needs a right to read attributes.
std::optional<FileIdentity> native_identity(HANDLE handle)
{
    static const auto query_file = from_ntdll<NtQueryFile>("NtQueryInformationFile");
    static const auto query_volume = from_ntdll<NtQueryFile>("NtQueryVolumeInformationFile");
    if (query_file == nullptr || query_volume == nullptr) {
        return std::nullopt;
    }
    IoStatusBlock status{};
    LARGE_INTEGER index{};
    if (query_file(handle, &status, &index, sizeof index, FILE_INTERNAL_INFORMATION_CLASS) < 0) {
        return std::nullopt;
    }
    // Creation time (8 bytes), serial number, label length, a flag, then
    // the label, which may not fit: its absence is reported as an overflow,
    // with the rest filled in.
    alignas(8) unsigned char volume[64] = {};
    const LONG result = query_volume(handle, &status, volume, sizeof volume, FILE_FS_VOLUME_INFORMATION_CLASS);
    if (result < 0 && result != STATUS_BUFFER_OVERFLOW_CODE) {
        return std::nullopt;
    }
    ULONG serial = 0;
    std::memcpy(&serial, volume + 8, sizeof serial);
    return FileIdentity{serial, static_cast<std::uint64_t>(index.QuadPart)};
}

// How many names (hard links) a file has, asked in the way that needs no
// access right first (dat.txt is held for writing alone, which does not
// let the documented way read its attributes); none where neither answers.
std::optional<unsigned long> link_count(HANDLE handle)
{
    static const auto query_file = from_ntdll<NtQueryFile>("NtQueryInformationFile");
    struct StandardInformation {
        LARGE_INTEGER allocation_size;
        LARGE_INTEGER end_of_file;
        ULONG number_of_links;
        BOOLEAN delete_pending;
        BOOLEAN directory;
    } standard{};
    IoStatusBlock status{};
    if (query_file != nullptr &&
        query_file(handle, &status, &standard, sizeof standard, FILE_STANDARD_INFORMATION_CLASS) >= 0) {
        return standard.number_of_links;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        return info.nNumberOfLinks;
    }
    return std::nullopt;
}

// A file's identity, asked in the way that needs the least access first,
// then the documented way (which needs the right to read attributes).
std::optional<FileIdentity> identity_of(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    if (const std::optional<FileIdentity> identity = native_identity(handle)) {
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

// What the system tells of the file `name` names, opened only to read its
// attributes (which never conflicts with how others hold the file):
// whether it opened, the system's failure where it did not, and the file's
// identity where the system gave one.
struct NamedFile {
    bool opened;
    DWORD failure;
    std::optional<FileIdentity> identity;
};
NamedFile look_up(const char* name)
{
    const HANDLE named = CreateFileA(name, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return {false, GetLastError(), std::nullopt};
    }
    const std::optional<FileIdentity> identity = identity_of(named);
    CloseHandle(named);
    return {true, 0, identity};
}

// Moves the file position to `offset` bytes from the start, past 4 GiB too
// (SetFilePointerEx: Windows 2000 and later).
bool seek_to(HANDLE handle, std::uint64_t offset)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) != FALSE;
}

} // namespace

int open_for_reading(const char* name, SystemFile& file)
{
    if (interrupted()) {
        return EINTR;
    }
    // Others may go on reading and writing it, as with the C library's
    // fopen. A folder fails to open here.
    const HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return open_error(name, GetLastError());
    }
    file = {handle, GetFileType(handle) == FILE_TYPE_DISK};
    return 0;
}

OutputOpening open_for_writing(const char* name, const SystemFile& input, SystemFile& file)
{
    if (interrupted()) {
        return {OutputOutcome::failed, EINTR, false};
    }
    // OPEN_ALWAYS creates a missing file and truncates nothing; sharing only
    // reading keeps a second writer out, and Windows checks that before
    // anything happens to the file.
    const HANDLE handle =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = open_error(name, GetLastError());
        if (error == FILE_IN_USE) {
            return {OutputOutcome::in_use, 0, false};
        }
        return {OutputOutcome::failed, error, false};
    }
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    const std::optional<FileIdentity> output_identity = identity_of(handle);
    const std::optional<FileIdentity> input_identity = identity_of(input.handle);
    if (output_identity && input_identity && same_file_identity(*output_identity, *input_identity)) {
        CloseHandle(handle);
        return {OutputOutcome::same_as_input, 0, created};
    }
    file = {handle, GetFileType(handle) == FILE_TYPE_DISK};
    return {OutputOutcome::opened, 0, created};
}

namespace {

// Gives `name` a new empty file of its own in place of `file`, as
// empty_file says: made beside it under a name no one else uses, then
// renamed over `name`. Windows renames over a file only while no handle
// without FILE_SHARE_DELETE holds it, the run's own included, so the
// earlier file is let go just before; another program that opens it in
// that moment makes the rename fail, and nothing is changed.
int replace_with_own_file(const char* name, SystemFile& file)
{
    char temporary[MAX_PATH + 64];
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        const int length = std::snprintf(temporary, sizeof temporary, "%s.datl2txt-%lu-%u", name,
                                         static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof temporary) {
            return ENAMETOOLONG;
        }
        // Shares deletion so that it can be renamed while it is held; others
        // may only read it, as open_for_writing holds dat.txt.
        handle = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 99)) {
            return last_error();
        }
    }
    CloseHandle(file.handle);
    file.handle = handle;
    if (!MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING)) {
        const int error = last_error();
        // Removed once the run closes it.
        DeleteFileA(temporary);
        return error;
    }
    return 0;
}

} // namespace

int empty_file(const char* name, SystemFile& file)
{
    if (interrupted()) {
        return EINTR;
    }
    if (!file.regular) {
        return 0;
    }
    // Where the system will not tell how many names the file has, it is
    // emptied in place, as it always was.
    const std::optional<unsigned long> links = link_count(file.handle);
    const DWORD attributes = GetFileAttributesA(name);
    if (links && *links > 1 && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return replace_with_own_file(name, file);
    }
    if (!(seek_to(file.handle, 0) && SetEndOfFile(file.handle))) {
        return last_error();
    }
    return 0;
}

FileState state_of_file(const SystemFile& file)
{
    LARGE_INTEGER size{};
    FILETIME written{};
    if (!file.regular || !GetFileSizeEx(file.handle, &size) ||
        !GetFileTime(file.handle, nullptr, nullptr, &written)) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(size.QuadPart), written.dwHighDateTime, written.dwLowDateTime};
}

bool still_named(const char* name, const SystemFile& file)
{
    const std::optional<FileIdentity> held = identity_of(file.handle);
    if (!held) {
        return true;
    }
    const NamedFile named = look_up(name);
    if (!named.opened) {
        return named.failure != ERROR_FILE_NOT_FOUND && named.failure != ERROR_PATH_NOT_FOUND;
    }
    return !named.identity || same_file_identity(*named.identity, *held);
}

std::ptrdiff_t read_some(SystemFile& file, void* bytes, std::size_t size, int& error)
{
    if (!file.regular && interrupted()) {
        error = EINTR;
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(file.handle, bytes, static_cast<DWORD>(size), &got, nullptr)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
            return 0; // the writing end of a pipe has closed: the data ended
        }
        error = error_of_windows_code(failure);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

int write_all(SystemFile& file, const void* bytes, std::size_t size, std::size_t& written)
{
    written = 0;
    while (written < size) {
        if (!file.regular && interrupted()) {
            return EINTR;
        }
        DWORD put = 0;
        const bool ok = WriteFile(file.handle, static_cast<const char*>(bytes) + written,
                                  static_cast<DWORD>(size - written), &put, nullptr);
        written += put;
        if (!ok) {
            return last_error();
        }
        if (put == 0) {
            return EIO;
        }
    }
    return 0;
}

bool holds_unread_text(const SystemFile&)
{
    return false;
}

int cut_to(SystemFile& file, std::uint64_t length)
{
    return seek_to(file.handle, length) && SetEndOfFile(file.handle) ? 0 : last_error();
}

int close_file(SystemFile& file)
{
    return CloseHandle(file.handle) ? 0 : last_error();
}

namespace {

bool stream_on_disk(DWORD which)
{
    const HANDLE stream = GetStdHandle(which);
    return stream != nullptr && stream != INVALID_HANDLE_VALUE && GetFileType(stream) == FILE_TYPE_DISK;
}

bool a_stream_on_disk()
{
    return stream_on_disk(STD_OUTPUT_HANDLE) || stream_on_disk(STD_ERROR_HANDLE);
}

// Where the standard streams are with respect to a file of the identity
// given (none: the system gave none).
StreamsOnFile streams_on(const std::optional<FileIdentity>& file)
{
    const auto place = [&](DWORD which) {
        const bool on_disk = stream_on_disk(which);
        return place_of_stream(true, on_disk, on_disk ? identity_of(GetStdHandle(which)) : std::nullopt, file);
    };
    return {place(STD_OUTPUT_HANDLE), place(STD_ERROR_HANDLE)};
}

} // namespace

StreamsOnFile standard_streams_on(const SystemFile& file)
{
    if (!a_stream_on_disk()) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    return streams_on(identity_of(file.handle));
}

StreamsOnFile standard_streams_on(const char* name)
{
    // Only a stream on disk can be the named file; without one the file is
    // not opened at all.
    if (!a_stream_on_disk()) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    const NamedFile named = look_up(name);
    if (!named.opened) {
        return {StreamPlace::elsewhere, StreamPlace::elsewhere};
    }
    return streams_on(named.identity);
}

#endif
