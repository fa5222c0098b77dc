// A preload library for tests: makes the program's calls on its output file
// dat.txt fail, to drive failure paths that no ordinary folder shows. Each
// fault is planted by an environment variable holding the errno to fail
// with:
//   DATL2TXT_FAIL_CLOSE  close of dat.txt (which still closes it, as a
//                        network file system that reports a late write
//                        error does)
//   DATL2TXT_FAIL_FLOCK  flock of dat.txt (a file system without locks)
//   DATL2TXT_FAIL_CUT    ftruncate of dat.txt to a length above zero
// Every other call, and every call on another file, goes to the C library.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool is_output_file(int fd)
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
    return base != nullptr && std::strcmp(base, "/dat.txt") == 0;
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
    const int error = planted("DATL2TXT_FAIL_CLOSE");
    if (error != 0 && is_output_file(fd)) {
        real_close(fd);
        errno = error;
        return -1;
    }
    return real_close(fd);
}

extern "C" int flock(int fd, int operation) noexcept
{
    static const auto real_flock = next_definition<int (*)(int, int)>("flock");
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
    const int error = planted("DATL2TXT_FAIL_CUT");
    if (error != 0 && length > 0 && is_output_file(fd)) {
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
