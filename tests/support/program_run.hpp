// Running the built program as a user would, in a scratch folder of its own:
// through the shell with redirections, or (POSIX) started directly with
// limits, an environment and a console of the test's choosing.
#pragma once

#include "convert/messages.hpp"
#include "platform/text_encoding.hpp"
#include "platform/system_file.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace test_support {

// One line of the program on standard error.
inline std::string error_line(const std::string& text)
{
    return "datl2txt: " + text + ERROR_LINE_END;
}

// What the line that found no datl.bin adds: the folder where the run
// looked, as the system names it.
inline std::string looked_in(const fs::path& folder)
{
    return " (looked in " + fs::canonical(folder).make_preferred().string() + ")";
}

// What a failure's line adds once dat.txt was emptied: "holds" for a file
// on disk, "received" for a pipe or FIFO; `all` once every sample was
// converted.
inline std::string holds(std::size_t samples, bool all = false, bool on_disk = true)
{
    return std::string("; dat.txt ") + (on_disk ? "holds " : "received ") + (all ? "all " : "the first ") +
           std::to_string(samples) + " samples";
}

inline std::string quoted(const std::string& text)
{
#if defined(_WIN32)
    return '"' + text + '"';
#else
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
#endif
}

// How often a run is tried when the shell, not the program, failed: the
// harness's one number of tries, asked of tests/wine/wine_runner.py when
// the tests are configured. This one rule stays here, apart from the
// runner: the test program itself starts cmd under wine, so only it sees
// cmd fail to start the program.
inline constexpr int START_TRIES = DATL2TXT_HARNESS_TRIES;

// Calls try_once(attempt), for attempt 1, 2, ... START_TRIES, until a try
// gives a result (an engaged optional), and gives that; nullopt once every
// try gave nullopt. A try gives nullopt when it says nothing of the
// program (the shell, the machine or timing failed it) and is made again.
template <class TryOnce>
auto try_until_judged(TryOnce try_once) -> decltype(try_once(1))
{
    for (int attempt = 1; attempt <= START_TRIES; ++attempt) {
        if (auto judged = try_once(attempt)) {
            return judged;
        }
    }
    return std::nullopt;
}

// Whether std::system's result says that the shell never ran the program:
// -1, the shell itself could not be started; under wine also 9009, cmd's
// "not recognized as a command", which a busy wine now and then gives for a
// program that is there (the program itself never ends with 9009).
inline bool shell_could_not_start_it(int system_result)
{
#if defined(_WIN32)
    return system_result == -1 || system_result == 9009;
#else
    return system_result == -1;
#endif
}

inline int exit_status_of(int system_result)
{
#if defined(_WIN32)
    return system_result;
#else
    if (WIFEXITED(system_result)) {
        return WEXITSTATUS(system_result);
    }
    return 128 + (WIFSIGNALED(system_result) ? WTERMSIG(system_result) : 0);
#endif
}

// `count` samples, codes spread over the whole range from `first` on, as
// file bytes.
inline std::string sample_bytes(std::size_t count, std::uint16_t first = 0)
{
    std::vector<SampleCode> codes(count);
    std::uint16_t code = first;
    for (SampleCode& c : codes) {
        c = static_cast<SampleCode>(code);
        code = static_cast<std::uint16_t>(code * 37u + 12345u);
    }
    return sample_file_bytes(codes);
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// A scratch folder to run the program in.
class Conversion : public testing::Test {
protected:
    void TearDown() override
    {
        if (held_) {
            close_file(*held_);
        }
    }

    fs::path path(const char* name) const { return folder_ / name; }

    // Runs the program in the folder through the shell. The redirections
    // replace the capture of standard output and error where given (for
    // example ">&-" closes standard output).
    RunResult run(const std::string& arguments = "", std::string stdout_redirect = "",
                  std::string stderr_redirect = "")
    {
        const fs::path out = path("stdout.captured");
        const fs::path err = path("stderr.captured");
        std::error_code ignored;
        fs::remove(out, ignored);
        fs::remove(err, ignored);
        if (stdout_redirect.empty()) {
            stdout_redirect = "> " + quoted(out.string());
        }
        if (stderr_redirect.empty()) {
            stderr_redirect = "2> " + quoted(err.string());
        }
        const std::string command = std::string(
#if defined(_WIN32)
                                        "cd /d "
#else
                                        "cd "
#endif
                                        ) +
                                    quoted(folder_.path().string()) + " && " +
                                    quoted(native_path(DATL2TXT_PROGRAM)) + " " + arguments + " " +
                                    stdout_redirect + " " + stderr_redirect;
        // A run that the shell could not start says nothing about the
        // program: tried again, and if it never starts, reported as such.
        int system_result = -1;
        const std::optional<int> started = try_until_judged([&](int) -> std::optional<int> {
            system_result = std::system(command.c_str());
            if (shell_could_not_start_it(system_result)) {
                return std::nullopt;
            }
            return system_result;
        });
        if (!started) {
            ADD_FAILURE() << "the shell could not start the program in " << START_TRIES
                          << " tries (system() gave " << system_result
                          << "): the program or the machine is broken, see standard error";
        }
        const int status = exit_status_of(system_result);
        RunResult result{status, read_bytes(out), read_bytes(err)};
        // With its streams redirected, a failed run ends at once: it never
        // asks for a key.
        for (const Language language : {Language::english, Language::japanese}) {
            char prompt[LINE_UNITS * 2];
            const MessageLine line = console_line(KEY_PROMPT, language);
            const std::string bytes(prompt, shift_jis_of(line.view(), prompt, sizeof prompt));
            EXPECT_EQ(result.out.find(bytes), std::string::npos);
        }
        return result;
    }

    // Opens dat.txt and holds it as a run of the program does while it
    // writes, with `partial` written so far.
    void hold_output_as_a_run_does(const std::string& partial)
    {
        SystemFile output{};
        ASSERT_EQ(open_output_as_a_run_does(path("dat.txt"), output), OutputOutcome::opened);
        held_ = output;
        std::size_t written = 0;
        ASSERT_EQ(write_all(output, partial.data(), partial.size(), written), 0);
    }

    ScratchFolder folder_;
    std::optional<SystemFile> held_;
};

#if !defined(_WIN32)

// How to start the program directly.
struct ProgramStart {
    int out_fd = -1;                         // standard output; -1 keeps the test's
    int err_fd = -1;                         // standard error; -1 keeps the test's
    std::optional<rlim_t> file_size_limit = {}; // bytes
    std::optional<rlim_t> memory_limit = {};    // bytes of address space
    std::vector<std::string> environment = {};  // NAME=VALUE, added
    const char* program = DATL2TXT_PROGRAM;
    std::vector<int> ignored_signals = {};      // ignored from the start, as nohup does
    std::vector<int> blocked_signals = {};      // blocked from the start (a mask is inherited through exec)
    bool own_process_group = false;             // so that the test can signal it as a terminal does
};

// Starts the program in `dir` with the signal dispositions a shell gives
// it (SIGXFSZ, SIGPIPE and the stop signals at their defaults, none
// blocked), whatever the test runner inherited, and no core file.
inline pid_t start_program(const fs::path& dir, const ProgramStart& how)
{
    const pid_t child = fork();
    if (child == 0) {
        for (const int signal_number : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal_number, SIG_DFL);
        }
        for (const int signal_number : how.ignored_signals) {
            std::signal(signal_number, SIG_IGN);
        }
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : how.blocked_signals) {
            sigaddset(&blocked, signal_number);
        }
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (how.own_process_group && setpgid(0, 0) != 0) {
            _exit(97);
        }
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (how.file_size_limit) {
            const rlimit limit{*how.file_size_limit, *how.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(97);
            }
        }
        if (how.memory_limit) {
            const rlimit limit{*how.memory_limit, *how.memory_limit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(97);
            }
        }
        for (const std::string& entry : how.environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        if (chdir(dir.c_str()) != 0 || (how.out_fd >= 0 && dup2(how.out_fd, 1) < 0) ||
            (how.err_fd >= 0 && dup2(how.err_fd, 2) < 0)) {
            _exit(99);
        }
        execl(how.program, how.program, static_cast<char*>(nullptr));
        _exit(98);
    }
    return child;
}

inline int wait_for(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, 0) == child ? exit_status_of(status) : -1;
}

// Starts the program in `dir` with standard output and error into files
// beside the folder's, waits for it and returns all it said.
inline RunResult run_program(const fs::path& dir, const fs::path& capture_dir, ProgramStart how)
{
    const fs::path out = capture_dir / "stdout.captured";
    const fs::path err = capture_dir / "stderr.captured";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    how.out_fd = out_fd;
    how.err_fd = err_fd;
    const pid_t child = start_program(dir, how);
    close(out_fd);
    close(err_fd);
    const int status = wait_for(child);
    return {status, read_bytes(out), read_bytes(err)};
}

// Where a program's console text goes in a test: a pseudo-terminal in raw
// mode, so that every byte passes as written (no LF to CR LF), or else a
// pipe. `reader` reads what a program writes to `writer`. False when the
// system gives none.
inline bool open_console_stand_in(bool terminal, int& reader, int& writer)
{
    if (!terminal) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        reader = ends[0];
        writer = ends[1];
        return true;
    }
    reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) {
        return false;
    }
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (writer < 0 || tcgetattr(writer, &mode) != 0) {
        return false;
    }
    cfmakeraw(&mode);
    return tcsetattr(writer, TCSANOW, &mode) == 0;
}

// Reads from `fd` until `wanted` bytes have come, or nothing came for
// PATIENCE_SECONDS.
inline std::string read_for_a_while(int fd, std::size_t wanted)
{
    std::string got;
    while (got.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, PATIENCE_SECONDS * 1000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, wanted - got.size()));
        if (n <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

#endif

} // namespace test_support
