// A preload library for tests: makes the program's calls on its output file
// dat.txt fail, to drive failure paths that no ordinary folder shows. Each
// fault is planted by an environment variable holding the errno to fail
// with:
//   DATL2TXT_FAIL_CLOSE  close of dat.txt (which still closes it, as a
//                        network file system that reports a late write
//                        error does)
//   DATL2TXT_FAIL_FLOCK  flock of dat.txt (a file system without locks)
//   DATL2TXT_FAIL_CUT    ftruncate of dat.txt to a length above zero
//   DATL2TXT_FAIL_EMPTY  ftruncate of dat.txt to zero (emptying it when
//                        it is opened)
//   DATL2TXT_FAIL_CREATE open of dat.txt with O_CREAT (which then makes
//                        nothing)
// Requests to stop are planted the same way, by the signal number to raise
// just before the call (which then goes on as ever):
//   DATL2TXT_SIGNAL_AT_CLOSE  close of dat.txt, once every line is written
//   DATL2TXT_SIGNAL_AT_FLOCK  flock of dat.txt: opened, not yet emptied
//   DATL2TXT_SIGNAL_AT_CREATE open of dat.txt with O_CREAT
//   DATL2TXT_SIGNAL_AT_OPEN   any open of dat.txt: after the run looked for
//                             a stop, before the call, which then blocks as
//                             ever (on a FIFO nobody reads)
//   DATL2TXT_SIGNAL_AT_WRITE  the first write to dat.txt: after the run
//                             looked for a stop, before the call, which
//                             then blocks as ever (on a FIFO nobody reads)
//   DATL2TXT_SIGNAL_AT_WARNING the write of the odd-length warning
// and after the call:
//   DATL2TXT_SIGNAL_AT_FAILED_WRITE  a write to dat.txt that fails (a
//                             FIFO reader that left: the signal that ended
//                             the reader reaches the program too)
// datl.bin is changed while the run reads it, at the second read of it (one
// block in), by DATL2TXT_CHANGE_INPUT_AT_READ:
//   append   4000 bytes more at its end, as a logger still writing does
//   rewrite  its first 4 bytes anew in place, its size kept, and its last
//            write time moved on by 10 seconds
//   shrink   cut to 100000 bytes, as a copy that is started anew does
//   replace  another file renamed over its name (datl.bin.new, which the
//            test made)
// Every other call, and every call on another file, goes to the C library.
// With DATL2TXT_MAPS_OFF_HUGE_PAGES set, every new anonymous mapping starts
// one small page past a huge page boundary, as kernels that do not align
// large mappings themselves may place them.
// And allocations through operator new of exactly DATL2TXT_FAIL_ALLOC_SIZE
// bytes fail: they throw std::bad_alloc (null from the nothrow forms), or,
// with DATL2TXT_FAIL_ALLOC_THROWS=other, an exception of another kind.
// With DATL2TXT_THROW_AT_OPEN=bad_alloc (or other), the open of datl.bin
// throws such an exception itself: something unforeseen, thrown while the
// run works.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether `fd` is open on a file whose name ends in `/name`.
bool is_file_named(int fd, const char* name)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) {
        return false;
    }
    target[length] = '\0';
    const char* const base = std::strrchr(target, '/');
    return base != nullptr && std::strcmp(base + 1, name) == 0;
}

bool is_output_file(int fd)
{
    return is_file_named(fd, "dat.txt");
}

// The errno planted for a call, or 0.
int planted(const char* variable)
{
    const char* const value = std::getenv(variable);
    return value == nullptr ? 0 : std::atoi(value);
}

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int close(int fd) noexcept
{
    static const auto real_close = next_definition<int (*)(int)>("close");
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_CLOSE"); signal_number != 0 && is_output_file(fd)) {
        raise(signal_number);
    }
    const int error = planted("DATL2TXT_FAIL_CLOSE");
    if (error != 0 && is_output_file(fd)) {
        real_close(fd);
        errno = error;
        return -1;
    }
    return real_close(fd);
}

namespace {

template <typename Open>
int open_or_throw(const char* name, const char* path, int flags, va_list arguments)
{
    static const auto real = next_definition<Open>(name);
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    const char* const kind = std::getenv("DATL2TXT_THROW_AT_OPEN");
    const char* const base = std::strrchr(path, '/');
    if (kind != nullptr && std::strcmp(base == nullptr ? path : base + 1, "datl.bin") == 0) {
        if (std::strcmp(kind, "other") == 0) {
            throw std::runtime_error("planted");
        }
        throw std::bad_alloc();
    }
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_OPEN");
        signal_number != 0 && std::strcmp(base == nullptr ? path : base + 1, "dat.txt") == 0) {
        raise(signal_number);
    }
    if ((flags & O_CREAT) != 0 && std::strcmp(base == nullptr ? path : base + 1, "dat.txt") == 0) {
        if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_CREATE"); signal_number != 0) {
            raise(signal_number);
        }
        if (const int error = planted("DATL2TXT_FAIL_CREATE"); error != 0) {
            errno = error;
            return -1;
        }
    }
    return real(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_or_throw<int (*)(const char*, int, ...)>("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = open_or_throw<int (*)(const char*, int, ...)>("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int flock(int fd, int operation) noexcept
{
    static const auto real_flock = next_definition<int (*)(int, int)>("flock");
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_FLOCK"); signal_number != 0 && is_output_file(fd)) {
        raise(signal_number);
    }
    const int error = planted("DATL2TXT_FAIL_FLOCK");
    if (error != 0 && is_output_file(fd)) {
        errno = error;
        return -1;
    }
    return real_flock(fd, operation);
}

namespace {

template <typename Offset>
int cut(const char* name, int fd, Offset length)
{
    static const auto real = next_definition<int (*)(int, Offset)>(name);
    const int error = planted(length > 0 ? "DATL2TXT_FAIL_CUT" : "DATL2TXT_FAIL_EMPTY");
    if (error != 0 && is_output_file(fd)) {
        errno = error;
        return -1;
    }
    return real(fd, length);
}

} // namespace

// Programs built with 64-bit file offsets call ftruncate64.
extern "C" int ftruncate(int fd, off_t length) noexcept
{
    return cut("ftruncate", fd, length);
}

extern "C" int ftruncate64(int fd, off64_t length) noexcept
{
    return cut("ftruncate64", fd, length);
}

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
constexpr std::uintptr_t SMALL_PAGE = 4096;

template <typename Offset>
void* map(const char* name, void* address, std::size_t length, int protection, int flags, int fd, Offset offset)
{
    static const auto real = next_definition<void* (*)(void*, std::size_t, int, int, int, Offset)>(name);
    if (std::getenv("DATL2TXT_MAPS_OFF_HUGE_PAGES") == nullptr || address != nullptr ||
        (flags & MAP_ANONYMOUS) == 0) {
        return real(address, length, protection, flags, fd, offset);
    }
    // Room for a huge page boundary and a small page past it; the rest of
    // the room is given back.
    const std::size_t room = length + 2 * HUGE_PAGE;
    void* const raw = real(nullptr, room, protection, flags, fd, offset);
    if (raw == MAP_FAILED) {
        return raw;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t placed = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE + SMALL_PAGE;
    const std::uintptr_t end = (placed + length + SMALL_PAGE - 1) / SMALL_PAGE * SMALL_PAGE;
    munmap(raw, placed - start);
    munmap(reinterpret_cast<void*>(end), start + room - end);
    return reinterpret_cast<void*>(placed);
}

} // namespace

// Programs built with 64-bit file offsets call mmap64.
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    return map("mmap", address, length, protection, flags, fd, offset);
}

extern "C" void* mmap64(void* address, std::size_t length, int protection, int flags, int fd,
                        off64_t offset) noexcept
{
    return map("mmap64", address, length, protection, flags, fd, offset);
}

namespace {

// Whether an allocation of `size` bytes is to fail.
bool allocation_fails(std::size_t size)
{
    const char* const value = std::getenv("DATL2TXT_FAIL_ALLOC_SIZE");
    return value != nullptr && std::strtoull(value, nullptr, 10) == size;
}

void* allocate(std::size_t size)
{
    if (allocation_fails(size)) {
        const char* const kind = std::getenv("DATL2TXT_FAIL_ALLOC_THROWS");
        if (kind != nullptr && std::strcmp(kind, "other") == 0) {
            throw std::runtime_error("planted");
        }
        throw std::bad_alloc();
    }
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate_or_null(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    static const auto real_write = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    static bool signalled_at_write = false;
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_WRITE");
        signal_number != 0 && !signalled_at_write && is_output_file(fd)) {
        signalled_at_write = true;
        raise(signal_number);
    }
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_WARNING"); signal_number != 0 && fd == 2 &&
                                                                          memmem(bytes, size, "odd length", 10)) {
        raise(signal_number);
    }
    const ssize_t written = real_write(fd, bytes, size);
    if (const int signal_number = planted("DATL2TXT_SIGNAL_AT_FAILED_WRITE");
        signal_number != 0 && written < 0 && is_output_file(fd)) {
        const int error = errno;
        raise(signal_number);
        errno = error;
    }
    return written;
}

namespace {

// Changes datl.bin as `how` says.
void change_input(const char* how)
{
    if (std::strcmp(how, "append") == 0) {
        const int end = ::open("datl.bin", O_WRONLY | O_APPEND | O_CLOEXEC);
        static const char more[4000] = {};
        if (end >= 0) {
            (void)!::write(end, more, sizeof more);
            ::close(end);
        }
    } else if (std::strcmp(how, "rewrite") == 0) {
        const int same = ::open("datl.bin", O_WRONLY | O_CLOEXEC);
        if (same >= 0) {
            (void)!::write(same, "\x01\x02\x03\x04", 4);
            struct stat info {};
            fstat(same, &info);
            const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 10, info.st_mtim.tv_nsec}};
            futimens(same, times);
            ::close(same);
        }
    } else if (std::strcmp(how, "shrink") == 0) {
        (void)!::truncate("datl.bin", 100000);
    } else if (std::strcmp(how, "replace") == 0) {
        rename("datl.bin.new", "datl.bin");
    }
}

} // namespace

extern "C" ssize_t read(int fd, void* bytes, size_t size)
{
    static const auto real_read = next_definition<ssize_t (*)(int, void*, size_t)>("read");
    static int reads_of_input = 0;
    if (const char* const how = std::getenv("DATL2TXT_CHANGE_INPUT_AT_READ");
        how != nullptr && is_file_named(fd, "datl.bin") && ++reads_of_input == 2) {
        change_input(how);
    }
    return real_read(fd, bytes, size);
}
