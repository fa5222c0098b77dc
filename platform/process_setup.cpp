#include "platform/process_setup.hpp"

#include "platform/interruption.hpp"

#include <csignal>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

void prepare_process()
{
    watch_for_interruption();
#if defined(_WIN32)
    // The program writes its own line breaks (platform/line_ending.hpp).
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor, which is this one.
            open("/dev/null", O_RDWR);
        }
    }
#endif
}
