// End-to-end tests of runs stopped from outside (POSIX signals): whole lines
// on disk, one line saying what is there, and death by the same signal. The
// input arrives through a FIFO at the test's pace, so that the signal lands
// exactly where the test wants it.

#include "convert/text_writer.hpp"
#include "tests/support/documented_loops.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/program_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace test_support;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PATIENCE = std::chrono::seconds(PATIENCE_SECONDS);

// The wait status of `child` once it has ended; if it has not ended within
// PATIENCE it is killed, and the status says so (SIGKILL).
int wait_status_within(pid_t child)
{
    const auto deadline = Clock::now() + PATIENCE;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Starts the program in `dir` with standard output and error
// going to the files "out" and "err" in `captures`, otherwise as `how` says.
pid_t start_capturing(const fs::path& dir, const fs::path& captures, ProgramStart how = {})
{
    how.out_fd = open((captures / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    how.err_fd = open((captures / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t child = start_program(dir, how);
    close(how.out_fd);
    close(how.err_fd);
    return child;
}

// The scheduler state of a process ('R', 'S', 'D', ...), or 0 once it is gone.
char process_state(pid_t pid)
{
    const std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t after_name = stat.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= stat.size() ? '\0' : stat[after_name + 2];
}

// Whether `condition` came true within PATIENCE.
template <typename Condition>
bool comes_true(Condition condition)
{
    const auto deadline = Clock::now() + PATIENCE;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Bytes waiting in a pipe.
int bytes_in_pipe(int fd)
{
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

// The writing end of the FIFO `path`, once a reader has opened it (that
// reader is past its start-up), or -1 after PATIENCE.
int open_once_read(const fs::path& path)
{
    int fd = -1;
    comes_true([&] {
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 || errno != ENXIO;
    });
    return fd;
}

// The reading end of the FIFO `path`, opened without waiting for a writer,
// or -1 after PATIENCE.
int open_reader(const fs::path& path)
{
    int fd = -1;
    comes_true([&] {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    });
    return fd;
}

// Writes all of `bytes` into the non-blocking pipe `fd` as its reader takes
// them; false if the reader stopped taking them for PATIENCE, or is gone.
bool feed(int fd, const std::string& bytes)
{
    // A reader that has gone must fail the write, not end the tests.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(PATIENCE).count())) <= 0) {
            return false;
        }
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno != EAGAIN) {
            return false;
        }
        done += put > 0 ? static_cast<std::size_t>(put) : 0;
    }
    return true;
}

// Reads what the non-blocking `fd` holds into `text` until `enough` says
// so, the writer closes, or nothing comes for PATIENCE.
template <typename Enough>
void read_until(int fd, std::string& text, Enough enough)
{
    char buffer[65536];
    while (!enough()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(PATIENCE).count())) <= 0) {
            return;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
}

// The program blocked, waiting for more: asleep with the pipe `fd` (if any)
// drained.
bool waiting_for_more(pid_t pid, int fd = -1)
{
    return comes_true([&] { return (fd < 0 || bytes_in_pipe(fd) == 0) && process_state(pid) == 'S'; });
}

// The process of group `group` that runs `program`, or -1 after PATIENCE.
pid_t process_running(pid_t group, const fs::path& program)
{
    pid_t found = -1;
    comes_true([&] {
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const pid_t pid = std::stoi(name);
            std::error_code error;
            if (getpgid(pid) == group && fs::read_symlink(entry.path() / "exe", error) == program) {
                found = pid;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::size_t line_count(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string interrupted_line(std::size_t samples)
{
    return error_line("interrupted; dat.txt holds the first " + std::to_string(samples) + " samples");
}

// Samples in ten percent of a run.
constexpr std::size_t TEN_PERCENT = 360000;

const std::string LEFT_AS_IT_IS = error_line("interrupted; dat.txt was left as it is");
const std::string EARLIER_TEXT = HEADER + "0\r\n1\r\n";

// Where the request to stop arrives.
enum class Point {
    waiting_for_input,      // datl.bin is a FIFO nobody has opened yet
    waiting_for_output,     // dat.txt is a FIFO nobody has opened yet
    before_the_first_block, // a few lines gathered, nothing written yet
    within_a_block,         // samples gathered past the last whole block
    at_progress_point,      // right after "10% 完了", everything written
    output_reader_stalled,  // dat.txt is a FIFO whose reader takes nothing
    output_reader_stalled_after_some, // ... whose reader took a little while a write waited, then stalled
    before_the_first_block_to_a_fifo, // dat.txt is a FIFO, its reader there, nothing written to it yet
};

struct Interruption {
    const char* name;
    int signal_number;
    Point point;
};

void PrintTo(const Interruption& i, std::ostream* os)
{
    *os << i.name;
}

class Interruptions : public Conversion, public testing::WithParamInterface<Interruption> {};

TEST_P(Interruptions, LeaveWholeLinesSayWhatIsThereAndEndByTheSignal)
{
    const Interruption& the = GetParam();
    const fs::path input = path("datl.bin");
    const fs::path output = path("dat.txt");
    const std::string regular_input = sample_bytes(1000);
    std::string fed;
    if (the.point == Point::waiting_for_output) {
        write_bytes(input, regular_input);
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    } else if (the.point == Point::output_reader_stalled || the.point == Point::output_reader_stalled_after_some) {
        fed = sample_bytes(300000, 13);
        write_bytes(input, fed);
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    } else if (the.point == Point::before_the_first_block_to_a_fifo) {
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    } else {
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        write_bytes(output, EARLIER_TEXT);
    }
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);

    int feeder = -1;
    int stalled_reader = -1;
    std::string taken; // what the reader of a FIFO dat.txt took before the signal
    const auto pipe_full_and_program_waits = [&] {
        return comes_true([&] {
            return bytes_in_pipe(stalled_reader) == fcntl(stalled_reader, F_GETPIPE_SZ) && process_state(child) == 'S';
        });
    };
    switch (the.point) {
    case Point::waiting_for_input:
    case Point::waiting_for_output:
        EXPECT_TRUE(waiting_for_more(child));
        break;
    case Point::before_the_first_block:
        fed = sample_bytes(1000, 5);
        feeder = open_once_read(input);
        EXPECT_TRUE(feeder >= 0 && feed(feeder, fed) && waiting_for_more(child, feeder));
        break;
    case Point::output_reader_stalled:
        // The program fills the pipe and then waits in a write for good.
        stalled_reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_TRUE(stalled_reader >= 0 && pipe_full_and_program_waits());
        break;
    case Point::output_reader_stalled_after_some: {
        // The reader takes just enough for the program's first block to go
        // through, so that the write of the next one starts on a full pipe
        // and the signal breaks a call that has written nothing (where the
        // plain stalled reader cuts one short).
        stalled_reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_TRUE(stalled_reader >= 0 && pipe_full_and_program_waits());
        const std::size_t to_take = WRITE_BLOCK_BYTES - static_cast<std::size_t>(fcntl(stalled_reader, F_GETPIPE_SZ));
        std::string buffer(to_take, '\0');
        EXPECT_TRUE(stalled_reader >= 0 && comes_true([&] {
                        const ssize_t got = read(stalled_reader, buffer.data(), to_take - taken.size());
                        taken.append(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
                        return taken.size() == to_take || got == 0;
                    }));
        EXPECT_EQ(taken.size(), to_take);
        EXPECT_TRUE(pipe_full_and_program_waits());
        break;
    }
    case Point::before_the_first_block_to_a_fifo:
        // A reader is there, the header and a few lines are gathered, and
        // nothing has been written to the FIFO yet.
        fed = sample_bytes(1000, 5);
        feeder = open_once_read(input);
        stalled_reader = open_reader(output);
        EXPECT_GE(stalled_reader, 0);
        EXPECT_TRUE(feeder >= 0 && feed(feeder, fed) && waiting_for_more(child, feeder));
        EXPECT_EQ(bytes_in_pipe(stalled_reader), 0);
        break;
    case Point::within_a_block:
        fed = sample_bytes(300000, 7); // two whole blocks of text and then some
        feeder = open_once_read(input);
        EXPECT_TRUE(feeder >= 0 && feed(feeder, fed) && waiting_for_more(child, feeder));
        break;
    case Point::at_progress_point:
        fed = sample_bytes(TEN_PERCENT, 11);
        feeder = open_once_read(input);
        EXPECT_TRUE(feeder >= 0 && feed(feeder, fed) && waiting_for_more(child, feeder));
        EXPECT_TRUE(comes_true([&] { return read_bytes(captures / "out") == START_SJIS + progress_lines_sjis(10); }));
        break;
    }
    kill(child, the.signal_number);
    const int status = wait_status_within(child);
    if (feeder >= 0) {
        close(feeder);
    }

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), the.signal_number);
    const std::string expected_text = expected_output(fed);
    switch (the.point) {
    case Point::waiting_for_input:
        EXPECT_EQ(read_bytes(captures / "err"), LEFT_AS_IT_IS);
        EXPECT_EQ(read_bytes(output), EARLIER_TEXT);
        EXPECT_EQ(read_bytes(captures / "out"), "");
        break;
    case Point::waiting_for_output:
        EXPECT_EQ(read_bytes(captures / "err"), LEFT_AS_IT_IS);
        EXPECT_EQ(read_bytes(input), regular_input);
        EXPECT_TRUE(fs::is_fifo(output));
        break;
    case Point::before_the_first_block:
    case Point::within_a_block:
        // The lines gathered past the last whole block go out too.
        EXPECT_TRUE(same_text(expected_text, read_bytes(output)));
        EXPECT_EQ(read_bytes(captures / "err"), interrupted_line(fed.size() / 2));
        break;
    case Point::output_reader_stalled:
    case Point::output_reader_stalled_after_some: {
        // Ended at once, with what the pipe took said truly. Its reader had
        // not taken all of it when the stop came: a reader ended then would
        // keep only part, so the last line may be incomplete either way.
        std::string received = taken;
        char buffer[4096];
        for (ssize_t got; stalled_reader >= 0 && (got = read(stalled_reader, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(got));
        }
        close(stalled_reader);
        ASSERT_FALSE(received.empty());
        EXPECT_TRUE(same_text(expected_text.substr(0, received.size()), received));
        const bool torn = received.back() != '\n' || received.size() > taken.size();
        EXPECT_EQ(read_bytes(captures / "err"),
                  error_line("interrupted; dat.txt received the first " + std::to_string(line_count(received) - 3) +
                             " samples" + (torn ? "; its last line may be incomplete" : "")));
        break;
    }
    case Point::at_progress_point:
        EXPECT_TRUE(same_text(expected_text, read_bytes(output)));
        EXPECT_EQ(read_bytes(captures / "err"), interrupted_line(TEN_PERCENT));
        break;
    case Point::before_the_first_block_to_a_fifo: {
        // Nothing more goes to a FIFO after the request, not even the header.
        char buffer[64];
        EXPECT_EQ(read(stalled_reader, buffer, sizeof buffer), 0) << "the reader got text";
        close(stalled_reader);
        EXPECT_EQ(read_bytes(captures / "err"), error_line("interrupted; dat.txt received the first 0 samples"));
        break;
    }
    }
}

std::vector<Interruption> interruptions()
{
    std::vector<Interruption> table;
    const struct {
        const char* name;
        Point point;
    } points[] = {{"WaitingForInput", Point::waiting_for_input},
                  {"WaitingForOutput", Point::waiting_for_output},
                  {"BeforeTheFirstBlock", Point::before_the_first_block},
                  {"WithinABlock", Point::within_a_block},
                  {"AtAProgressPoint", Point::at_progress_point},
                  {"OutputReaderStalled", Point::output_reader_stalled},
                  {"OutputReaderStalledAfterTakingSome", Point::output_reader_stalled_after_some},
                  {"BeforeTheFirstBlockToAFifo", Point::before_the_first_block_to_a_fifo}};
    const struct {
        const char* name;
        int number;
    } signals[] = {{"Int", SIGINT}, {"Term", SIGTERM}, {"Hup", SIGHUP}};
    static std::vector<std::string> names;
    names.reserve(std::size(points) * std::size(signals));
    for (const auto& signal : signals) {
        for (const auto& point : points) {
            names.push_back(std::string(signal.name) + point.name);
            table.push_back({names.back().c_str(), signal.number, point.point});
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Basic, Interruptions, testing::ValuesIn(interruptions()),
                         [](const testing::TestParamInfo<Interruption>& param) { return param.param.name; });

// A long run from a file on disk stops at the next block after the request,
// not at the end of its data. The program is held while the signal is sent,
// so that even a fast machine cannot finish first.
TEST_F(Conversion, StopEndsALongRunFromAFilePromptly)
{
    constexpr std::size_t SAMPLES = 20000000;
    write_bytes(path("datl.bin"), sample_bytes(SAMPLES));
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);
    const bool under_way = comes_true([&] {
        std::error_code error;
        const auto size = fs::file_size(path("dat.txt"), error);
        return !error && size > 1000000;
    });
    kill(child, SIGSTOP);
    kill(child, SIGINT);
    kill(child, SIGCONT);
    const int status = wait_status_within(child);
    ASSERT_TRUE(under_way);

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string err = read_bytes(captures / "err");
    const std::string prefix = "datl2txt: interrupted; dat.txt holds the first ";
    ASSERT_EQ(err.substr(0, prefix.size()), prefix) << err;
    const std::size_t samples = std::stoul(err.substr(prefix.size()));
    EXPECT_LT(samples, SAMPLES / 2) << "the run went on long after the request";
    EXPECT_EQ(err, interrupted_line(samples));
    EXPECT_TRUE(same_text(expected_output(sample_bytes(samples)), read_bytes(path("dat.txt"))));
}

// Two requests close together: the run ends by the first, as it came.
TEST_F(Conversion, OfTwoStopSignalsTheFirstEndsTheRun)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);
    const std::string fed = sample_bytes(1000, 9);
    const int feeder = open_once_read(path("datl.bin"));
    EXPECT_TRUE(feeder >= 0 && feed(feeder, fed) && waiting_for_more(child, feeder));
    kill(child, SIGTERM);
    kill(child, SIGINT);
    const int status = wait_status_within(child);
    if (feeder >= 0) {
        close(feeder);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(same_text(expected_output(fed), read_bytes(path("dat.txt"))));
}

// A reader of a FIFO dat.txt that left after text reached it may hold a
// torn line, and the write failure says so, as an interruption does: both
// when what the pipe accepted ends in part of a line and when it ends on a
// line break but the reader left before taking it all (as after `head -c`).
// The reader takes whole pages, so that the pipe has accepted what it took
// and a full pipe more when it leaves.
TEST_F(Conversion, FifoReaderThatLeftAfterAnyTextIsToldOfATornLine)
{
    const std::string input = sample_bytes(300000, 19);
    const std::string expected_text = expected_output(input);
    constexpr std::size_t PAGE = 4096;
    // Pages that make the pipe's text end on a line break while what the
    // reader took does not.
    const auto pages_ending_on_a_line_break = [&](std::size_t capacity) {
        for (std::size_t pages = 1; pages < 64; ++pages) {
            if (expected_text[pages * PAGE + capacity - 1] == '\n' && expected_text[pages * PAGE - 1] != '\n') {
                return pages;
            }
        }
        return std::size_t{0};
    };
    for (const bool takes_some : {false, true}) {
        const char* const name = takes_some ? "took some, then left (as head -c)" : "took nothing, then left";
        fs::remove(path("dat.txt"));
        write_bytes(path("datl.bin"), input);
        ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
        const ScratchFolder captures;
        const pid_t child = start_capturing(folder_.path(), captures.path());
        ASSERT_GT(child, 0);
        const int reader = open(path("dat.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const auto capacity = static_cast<std::size_t>(fcntl(reader, F_GETPIPE_SZ));
        const std::size_t take = takes_some ? pages_ending_on_a_line_break(capacity) * PAGE : 0;
        if (takes_some) {
            ASSERT_NE(take, 0u) << "no page count fits this text";
        } else {
            ASSERT_NE(expected_text[capacity - 1], '\n') << "this case wants the pipe's text to end mid-line";
        }
        const auto pipe_full_and_program_waits = [&] {
            return comes_true([&] {
                return bytes_in_pipe(reader) == static_cast<int>(capacity) && process_state(child) == 'S';
            });
        };
        EXPECT_TRUE(pipe_full_and_program_waits()) << name;
        std::string taken;
        char page[PAGE];
        while (taken.size() < take) {
            const ssize_t got = read(reader, page, sizeof page);
            ASSERT_GT(got, 0) << name;
            taken.append(page, static_cast<std::size_t>(got));
        }
        EXPECT_TRUE(pipe_full_and_program_waits()) << name;
        close(reader);
        const int status = wait_status_within(child);

        EXPECT_TRUE(same_text(expected_text.substr(0, take), taken)) << name;
        ASSERT_TRUE(WIFEXITED(status)) << name << ": status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << name;
        // The pipe received what its reader took and what filled it.
        EXPECT_EQ(read_bytes(captures / "err"),
                  error_line("error writing dat.txt: Broken pipe" +
                             holds(samples_in(expected_text.substr(0, take + capacity)), false, false) +
                             "; its last line may be incomplete"))
            << name;
    }
}

// Standard output or error a full pipe whose reader has stalled (a pager
// that takes nothing, a terminal held by Ctrl-S): a single request to
// stop ends the run by its signal, whether the run waits to write its
// start message on standard output or gives up its last line on standard
// error after a moment.
TEST_F(Conversion, StalledStandardStreamsDoNotHoldAStop)
{
    for (const bool stalled_output : {false, true}) {
        const char* const name = stalled_output ? "standard output" : "standard error";
        fs::remove(path("datl.bin"));
        fs::remove(path("dat.txt"));
        if (stalled_output) {
            write_bytes(path("datl.bin"), sample_bytes(10));
        } else {
            ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
        }
        int stalled_pipe[2];
        ASSERT_EQ(pipe2(stalled_pipe, O_CLOEXEC), 0);
        // Filled without waiting, then handed over as an ordinary blocking pipe.
        fcntl(stalled_pipe[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'x');
        while (write(stalled_pipe[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(stalled_pipe[1], F_SETFL, 0);
        const ScratchFolder captures;
        ProgramStart how;
        const int other = open((captures.path() / "other").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        how.out_fd = stalled_output ? stalled_pipe[1] : other;
        how.err_fd = stalled_output ? other : stalled_pipe[1];
        const pid_t child = start_program(folder_.path(), how);
        close(other);
        close(stalled_pipe[1]);
        ASSERT_GT(child, 0);
        // Blocked: writing its start message, or waiting for a writer of datl.bin.
        EXPECT_TRUE(comes_true([&] { return process_state(child) == 'S'; })) << name;
        kill(child, SIGINT);
        const int status = wait_status_within(child);
        close(stalled_pipe[0]);

        ASSERT_TRUE(WIFSIGNALED(status)) << name << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGINT) << name << ": a stalled stream held the run";
    }
}

// Standard error a full pipe whose reader drains it a little later (a
// fifth of a second; a busy pager): the line waits for it, rather than
// being given up at once.
TEST_F(Conversion, LineWaitsAMomentForAStalledStandardError)
{
    int error_pipe[2];
    ASSERT_EQ(pipe2(error_pipe, O_CLOEXEC), 0);
    fcntl(error_pipe[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t put; (put = write(error_pipe[1], filler.data(), filler.size())) > 0;) {
        filled += static_cast<std::size_t>(put);
    }
    fcntl(error_pipe[1], F_SETFL, 0);
    const ScratchFolder captures;
    ProgramStart how;
    how.out_fd = open((captures.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    how.err_fd = error_pipe[1];
    const pid_t child = start_program(folder_.path(), how); // no datl.bin: it fails at once
    close(how.out_fd);
    close(error_pipe[1]);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fcntl(error_pipe[0], F_SETFL, O_NONBLOCK);
    std::string said;
    read_until(error_pipe[0], said, [] { return false; });
    close(error_pipe[0]);
    const int status = wait_status_within(child);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_GE(said.size(), filled);
    EXPECT_EQ(said.substr(filled),
              error_line("cannot open datl.bin: No such file or directory" + looked_in(folder_.path())));
}

// A read error while dat.txt is a FIFO whose reader takes every line: the
// lines converted so far went out whole, so the failure says nothing of a
// torn line.
TEST_F(Conversion, ReadErrorWithAFifoOutputTellsOfNoTornLine)
{
    fs::create_symlink("/proc/self/mem", path("datl.bin"));
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);
    const int reader = open_reader(path("dat.txt"));
    EXPECT_GE(reader, 0);
    std::string received;
    read_until(reader, received, [] { return false; });
    close(reader);
    const int status = wait_status_within(child);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(received, HEADER);
    EXPECT_EQ(read_bytes(captures.path() / "err"),
              error_line("error reading datl.bin: Input/output error" + holds(0, false, false)));
}

// A FIFO reader that left before any text reached it got no torn line:
// the write failure says nothing of one.
TEST_F(Conversion, FifoReaderThatLeftBeforeAnyTextGotNoTornLine)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);
    // The run opens datl.bin, then dat.txt once a reader is there, and then
    // waits for samples with the header gathered, nothing written yet.
    const int feeder = open_once_read(path("datl.bin"));
    const int reader = open_reader(path("dat.txt"));
    EXPECT_GE(reader, 0);
    EXPECT_TRUE(feeder >= 0 && waiting_for_more(child, feeder));
    close(reader);
    EXPECT_TRUE(feed(feeder, sample_bytes(1000)));
    close(feeder);
    const int status = wait_status_within(child);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_bytes(captures / "err"), error_line("error writing dat.txt: Broken pipe" + holds(0, false, false)));
}

#if defined(DATL2TXT_DYNAMIC_PROGRAM)

// Starts the program with faults planted (tests/faults/fault_preload.cpp),
// capturing as start_capturing does.
pid_t start_with_faults(const fs::path& dir, const fs::path& captures, std::vector<std::string> faults)
{
    faults.push_back("LD_PRELOAD=" DATL2TXT_FAULT_PRELOAD);
    faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return start_capturing(dir, captures, {.environment = faults, .program = DATL2TXT_DYNAMIC_PROGRAM});
}

// A stop whose signal lands after the run looked for one and before a
// write that then blocks for good (dat.txt is a FIFO whose reader takes
// nothing) still ends the run, by the signal: every wait is woken once a
// stop has come. Its line says what the pipe took, none of which its
// reader had taken: its last line may be incomplete.
TEST_F(Conversion, StopJustBeforeAWriteThatBlocksForGoodEndsTheRun)
{
    write_bytes(path("datl.bin"), sample_bytes(100000));
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child =
        start_with_faults(folder_.path(), captures.path(), {"DATL2TXT_SIGNAL_AT_WRITE=" + std::to_string(SIGTERM)});
    ASSERT_GT(child, 0);
    const int reader = open_reader(path("dat.txt"));
    EXPECT_GE(reader, 0);
    const int status = wait_status_within(child);
    std::string received;
    read_until(reader, received, [] { return false; });
    close(reader);

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the blocked write held the run";
    const std::size_t lines = line_count(received);
    ASSERT_GE(lines, 3u) << "the header reached the reader";
    EXPECT_EQ(read_bytes(captures.path() / "err"),
              error_line("interrupted; dat.txt received the first " + std::to_string(lines - 3) +
                         " samples; its last line may be incomplete"));
}

// A stop whose signal lands after the run looked for one and before an open
// that then blocks for good (dat.txt a FIFO that nobody reads) still ends
// the run, by the signal, at once: the wake-up breaks the open whatever the
// parent did with its signal (left it at its default, blocked it, which
// the program inherits, or ignored it). dat.txt was never opened.
TEST_F(Conversion, StopJustBeforeAnOpenThatBlocksForGoodEndsTheRun)
{
    const struct {
        const char* name;
        std::vector<int> blocked;
        std::vector<int> ignored;
    } cases[] = {
        {"wake-up signal at its default", {}, {}},
        {"wake-up signal blocked by the parent", {SIGALRM}, {}},
        {"wake-up signal ignored by the parent", {}, {SIGALRM}},
    };
    write_bytes(path("datl.bin"), sample_bytes(1000));
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    for (const auto& c : cases) {
        const ScratchFolder captures;
        const pid_t child = start_capturing(
            folder_.path(), captures.path(),
            {.environment = {"DATL2TXT_SIGNAL_AT_OPEN=" + std::to_string(SIGTERM), "LD_PRELOAD=" DATL2TXT_FAULT_PRELOAD,
                             "ASAN_OPTIONS=verify_asan_link_order=0"},
             .program = DATL2TXT_DYNAMIC_PROGRAM,
             .ignored_signals = c.ignored,
             .blocked_signals = c.blocked});
        ASSERT_GT(child, 0);
        const int status = wait_status_within(child);

        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM) << c.name << ": the blocked open held the run";
        EXPECT_EQ(read_bytes(captures.path() / "err"), LEFT_AS_IT_IS) << c.name;
    }
}

// A stop that comes once a reader has left (the signal that ended the
// reader reaches the program too, as a service stop or a hang-up sends it
// to both): the failure came first and keeps its line, with the rule for a
// reader that left after text reached it (what it took is not known, so
// its last line may be incomplete), and the run ends by the signal. Here
// the reader took every line up to the first progress point, which the run
// writes out whole, and left; the next write fails and the stop comes.
TEST_F(Conversion, StopThatMeetsAReaderThatLeftSaysItsLastLineMayBeIncomplete)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_with_faults(folder_.path(), captures.path(),
                                          {"DATL2TXT_SIGNAL_AT_FAILED_WRITE=" + std::to_string(SIGTERM)});
    ASSERT_GT(child, 0);
    const int feeder = open_once_read(path("datl.bin"));
    const int reader = open_reader(path("dat.txt"));
    EXPECT_GE(reader, 0);
    std::string received;
    std::thread drain([&] { read_until(reader, received, [&] { return line_count(received) == 3 + TEN_PERCENT; }); });
    EXPECT_TRUE(feeder >= 0 && feed(feeder, sample_bytes(TEN_PERCENT)));
    drain.join();
    close(reader);
    EXPECT_EQ(line_count(received), 3 + TEN_PERCENT);
    EXPECT_TRUE(waiting_for_more(child, feeder));
    EXPECT_TRUE(feed(feeder, sample_bytes(10)));
    close(feeder);
    const int status = wait_status_within(child);

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_bytes(captures.path() / "err"),
              error_line("error writing dat.txt: Broken pipe; dat.txt received the first 360000 samples; its last "
                         "line may be incomplete"));
}

// A stop while the pipe still holds text its reader has not taken: the
// lines written so far ended whole (at the first progress point), but a
// reader ended by the same signal keeps only part of them, so the line
// says the last one may be incomplete.
TEST_F(Conversion, StopWithTextItsReaderHasNotTakenSaysItsLastLineMayBeIncomplete)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("dat.txt").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path());
    ASSERT_GT(child, 0);
    const int feeder = open_once_read(path("datl.bin"));
    const int reader = open_reader(path("dat.txt"));
    EXPECT_GE(reader, 0);
    const std::string input = sample_bytes(TEN_PERCENT);
    const std::size_t untaken = 1000; // far less than a pipe holds
    const std::size_t to_take = expected_output(input).size() - untaken;
    std::string received;
    std::thread drain([&] {
        char buffer[4096];
        while (received.size() < to_take) {
            pollfd p{reader, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(PATIENCE).count())) <= 0) {
                return;
            }
            const ssize_t got = read(reader, buffer, std::min(sizeof buffer, to_take - received.size()));
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                return;
            }
            received.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        }
    });
    EXPECT_TRUE(feeder >= 0 && feed(feeder, input));
    drain.join();
    EXPECT_TRUE(waiting_for_more(child, feeder)); // every line written, the progress message shown
    kill(child, SIGTERM);
    const int status = wait_status_within(child);
    close(feeder);
    close(reader);

    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(received.size(), to_take);
    EXPECT_EQ(read_bytes(captures.path() / "err"),
              error_line("interrupted; dat.txt received the first 360000 samples; its last line may be incomplete"));
}

#endif

// The last line in the user's language, written as it reads right where it
// lands: a failure (no datl.bin) and a stop (while the run waits for a
// FIFO's writer), each on standard error as a pipe or a terminal. English
// lines are as ever whatever the locale; Japanese ones are Shift_JIS bytes
// to a pipe, UTF-8 or EUC-JP on a terminal of that character set (C.UTF-8
// always exists; the language then comes from LANGUAGE), also where the
// locale is not installed (ja_XX exists nowhere: its name alone tells the
// character set), and English on a terminal that shows no Japanese.
struct LanguageCase {
    const char* name;
    std::vector<std::string> environment;
    bool terminal;
    const char* form; // "english", "shift_jis", "utf8" or "euc_jp"
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinesInTheUsersLanguage : public Conversion, public testing::WithParamInterface<LanguageCase> {};

TEST_P(LinesInTheUsersLanguage, FailureAndStopReadRightWhereTheyLand)
{
    const LanguageCase& c = GetParam();
    const struct {
        const char* english;
        const char* value;
        std::string english_line;
    } lines[] = {
        {"cannot open datl.bin: <reason> (looked in <folder>)", "ENOENT|FOLDER",
         "datl2txt: cannot open datl.bin: No such file or directory" + looked_in(folder_.path()) + "\n"},
        {"interrupted; dat.txt was left as it is", "", "datl2txt: interrupted; dat.txt was left as it is\n"},
    };
    for (const auto& line : lines) {
        const bool stop = std::string(line.value).empty();
        fs::remove(path("datl.bin"));
        if (stop) {
            ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
        }
        int reader = -1;
        int writer = -1;
        ASSERT_TRUE(open_console_stand_in(c.terminal, reader, writer));
        const ScratchFolder captures;
        ProgramStart how{.environment = c.environment};
        how.out_fd = open((captures.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        how.err_fd = writer;
        const pid_t child = start_program(folder_.path(), how);
        close(how.out_fd);
        close(writer);
        ASSERT_GT(child, 0);
        if (stop) {
            EXPECT_TRUE(waiting_for_more(child));
            kill(child, SIGINT);
        }
        std::string expected = std::string(c.form) == "english" ? line.english_line
                                                                : japanese_line(line.english, line.value, c.form);
        // The scratch folder's name, ASCII in every form, where the row has
        // a stand-in for it.
        if (const std::size_t at = expected.find("FOLDER"); at != std::string::npos) {
            expected.replace(at, 6, fs::canonical(folder_.path()).string());
        }
        EXPECT_EQ(read_for_a_while(reader, expected.size()), expected) << line.english;
        const int status = wait_status_within(child);
        close(reader);
        if (stop) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Basic, LinesInTheUsersLanguage,
    testing::Values(LanguageCase{"NoLanguageSetToAPipe", {}, false, "english"},
                    LanguageCase{"CLocaleOnATerminal", {"LC_ALL=C"}, true, "english"},
                    LanguageCase{"AmericanEnglishOnATerminal", {"LANG=en_US.UTF-8"}, true, "english"},
                    LanguageCase{"JapaneseToAPipe", {"LANG=ja_JP.UTF-8"}, false, "shift_jis"},
                    LanguageCase{"JapaneseOnAUtf8Terminal", {"LC_ALL=C.UTF-8", "LANGUAGE=ja"}, true, "utf8"},
                    LanguageCase{"JapaneseUtf8LocaleNotInstalled", {"LANG=ja_XX.UTF-8"}, true, "utf8"},
                    LanguageCase{"JapaneseEucJpTerminal", {"LANG=ja_XX.eucJP"}, true, "euc_jp"},
                    // LC_ALL names the character set over LC_CTYPE, neither installed.
                    LanguageCase{"LcAllOverLcCtype", {"LC_ALL=ja_XX.eucJP", "LC_CTYPE=ja_YY.UTF-8"}, true, "euc_jp"},
                    LanguageCase{"JapaneseOnALatinTerminal", {"LANG=ja_XX.ISO-8859-1"}, true, "english"},
                    LanguageCase{"JapaneseCharacterSetUnknown", {"LANG=ja_XX"}, true, "english"},
                    LanguageCase{"JapaneseNotInstalledToAPipe", {"LANG=ja_XX.UTF-8"}, false, "shift_jis"},
                    LanguageCase{"JapaneseMessagesLocaleAlone", {"LC_MESSAGES=ja_JP.UTF-8"}, false, "shift_jis"},
                    LanguageCase{"PosixLocaleOverLanguage", {"LANG=POSIX", "LANGUAGE=ja"}, false, "english"}),
    [](const testing::TestParamInfo<LanguageCase>& p) { return p.param.name; });

// nohup and a script's background jobs start the program with the signal
// ignored: it stays ignored, and the run goes on to the end.
TEST_F(Conversion, SignalIgnoredAtStartStaysIgnored)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    const ScratchFolder captures;
    const pid_t child = start_capturing(folder_.path(), captures.path(), {.ignored_signals = {SIGINT, SIGHUP}});
    ASSERT_GT(child, 0);
    const std::string first = sample_bytes(50000, 3);
    const std::string second = sample_bytes(50001, 5);
    const int feeder = open_once_read(path("datl.bin"));
    EXPECT_TRUE(feeder >= 0 && feed(feeder, first) && waiting_for_more(child, feeder));
    kill(child, SIGINT);
    kill(child, SIGHUP);
    EXPECT_TRUE(feed(feeder, second));
    close(feeder);
    const int status = wait_status_within(child);

    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(captures / "err"), "");
    EXPECT_TRUE(same_text(expected_output(first + second), read_bytes(path("dat.txt"))));
}

// Ctrl-C on a terminal reaches the whole foreground job. A shell loop over
// folders stops at the folder being converted only if the program died of
// the signal (bash goes on after a child that merely exited with 130).
TEST_F(Conversion, CtrlCStopsAShellLoopOverFolders)
{
    for (const char* name : {"a", "b", "c"}) {
        fs::create_directory(path(name));
    }
    ASSERT_EQ(mkfifo((folder_ / "a" / "datl.bin").c_str(), 0600), 0);
    write_bytes(folder_ / "b" / "datl.bin", sample_bytes(10));
    write_bytes(folder_ / "c" / "datl.bin", sample_bytes(10));
    const fs::path script = path("loop.sh");
    write_bytes(script, "#!/bin/bash\nfor d in a b c; do (cd \"$d\" && " + quoted(DATL2TXT_PROGRAM) +
                            " > /dev/null); done\necho loop ended\n");
    fs::permissions(script, fs::perms::owner_all);
    const ScratchFolder captures;
    const std::string script_path = script.string();
    const pid_t shell = start_capturing(folder_.path(), captures.path(),
                                        {.program = script_path.c_str(), .own_process_group = true});
    ASSERT_GT(shell, 0);
    // Once the program waits for samples, dat.txt is open and empty.
    const int feeder = open_once_read(folder_ / "a" / "datl.bin");
    const pid_t program = process_running(shell, fs::canonical(DATL2TXT_PROGRAM));
    EXPECT_TRUE(feeder >= 0 && program > 0 && waiting_for_more(program, feeder));
    kill(-shell, SIGINT);
    const int status = wait_status_within(shell);
    if (feeder >= 0) {
        close(feeder);
    }

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_EQ(read_bytes(captures / "out"), "");
    EXPECT_EQ(read_bytes(captures / "err"), error_line("interrupted; dat.txt holds the first 0 samples"));
    EXPECT_FALSE(fs::exists(folder_ / "b" / "dat.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "c" / "dat.txt"));
}

// The loop over folders that each manual page shows, taken from the page:
// a run stopped partway ends the loop at once, with the run's status,
// whether the program alone was ended (kill) or the whole job was (Ctrl-C
// on a terminal), and the folders after it are not converted.
TEST_F(Conversion, AStopEndsTheDocumentedLoopAtOnce)
{
    const fs::path bin = path("bin");
    fs::create_directory(bin);
    fs::create_symlink(DATL2TXT_PROGRAM, bin / "datl2txt");
    const struct {
        const char* page;
        const char* section;
    } pages[] = {{"datl2txt.1.in", ".SH EXAMPLES"}, {"datl2txt.ja.1.in", ".SH \xE4\xBE\x8B"}};
    const struct {
        const char* name;
        bool whole_job;
        int signal_number;
    } stops[] = {{"the program alone killed", false, SIGTERM}, {"Ctrl-C to the whole job", true, SIGINT}};
    for (const auto& page : pages) {
        write_bytes(path("convert-all.sh"), documented_shell_loop(page.page, page.section));
        for (const auto& stop : stops) {
            const std::string name = std::string(page.page) + ", " + stop.name;
            const fs::path runs = path("runs");
            fs::remove_all(runs);
            for (const char* run : {"a-good", "b-stopped", "c-good"}) {
                fs::create_directories(runs / run);
            }
            write_bytes(runs / "a-good" / "datl.bin", sample_bytes(10));
            ASSERT_EQ(mkfifo((runs / "b-stopped" / "datl.bin").c_str(), 0600), 0);
            write_bytes(runs / "c-good" / "datl.bin", sample_bytes(10));
            write_bytes(path("loop.sh"), "#!/bin/sh\ncd " + quoted(runs.string()) + " && PATH=" + quoted(bin.string()) +
                                             ":$PATH exec sh ../convert-all.sh\n");
            fs::permissions(path("loop.sh"), fs::perms::owner_all);
            const ScratchFolder captures;
            const std::string script = path("loop.sh").string();
            const pid_t shell = start_capturing(folder_.path(), captures.path(),
                                                {.program = script.c_str(), .own_process_group = true});
            ASSERT_GT(shell, 0);
            const int feeder = open_once_read(runs / "b-stopped" / "datl.bin");
            const pid_t program = process_running(shell, fs::canonical(DATL2TXT_PROGRAM));
            EXPECT_TRUE(feeder >= 0 && program > 0 && waiting_for_more(program, feeder)) << name;
            kill(stop.whole_job ? -shell : program, stop.signal_number);
            const int status = wait_status_within(shell);
            if (feeder >= 0) {
                close(feeder);
            }

            EXPECT_EQ(exit_status_of(status), 128 + stop.signal_number) << name;
            EXPECT_TRUE(read_bytes(captures / "out").starts_with("a-good:\nb-stopped:\n")) << name;
            EXPECT_EQ(read_bytes(runs / "a-good" / "dat.txt"), expected_output(sample_bytes(10))) << name;
            EXPECT_FALSE(fs::exists(runs / "c-good" / "dat.txt")) << name;
        }
    }
}

} // namespace

#endif
