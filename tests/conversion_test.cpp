// End-to-end tests: the built program run in a scratch folder of its own on
// small fixtures, with dat.txt, standard output, standard error and the exit
// status compared byte for byte.

#include "convert/console_messages.hpp"
#include "platform/failure_pause.hpp"
#include "platform/system_file.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::same_text;
using test_support::sample_file_bytes;
using test_support::write_bytes;

namespace {

const std::string HEADER = "50\r\n48\r\n500\r\n";
const std::string START(START_MESSAGE);

// Standard error is a text stream: its lines end as the platform's do.
#if defined(_WIN32)
const std::string ERROR_LINE_END = "\r\n";
#else
const std::string ERROR_LINE_END = "\n";
#endif

std::string progress_lines(int up_to_percent)
{
    std::string text;
    for (int p = 10; p <= up_to_percent; p += 10) {
        text += progress_message(p);
    }
    return text;
}

// A path of the build machine as this platform's programs see it: under
// wine a Linux path is on drive Z:.
std::string native_path(std::string path)
{
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

std::string quoted(const std::string& text)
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

int exit_status_of(int system_result)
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

// `count` samples, every code in turn from `first`, as file bytes.
std::string sample_bytes(std::size_t count, std::uint16_t first = 0)
{
    std::vector<SampleCode> codes(count);
    std::uint16_t code = first;
    for (SampleCode& c : codes) {
        c = static_cast<SampleCode>(code);
        code = static_cast<std::uint16_t>(code * 37u + 12345u);
    }
    return sample_file_bytes(codes);
}

// What dat.txt must hold for the complete samples of `bytes`.
std::string expected_output(const std::string& bytes)
{
    static const std::vector<CodeLine> lines = test_support::every_code_line();
    std::string text = HEADER;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += SAMPLE_BYTES) {
        const CodeLine& line =
            lines[code_index(sample_code_from_bytes(reinterpret_cast<const unsigned char*>(bytes.data()) + i))];
        text.append(line.bytes, line.length);
    }
    return text;
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

class Conversion : public testing::Test {
protected:
    void TearDown() override
    {
        if (held_) {
            close_file(*held_);
        }
    }

    fs::path path(const char* name) const { return folder_ / name; }

    // Runs the program in the folder. `redirects` replaces the capture of
    // standard output and error where given (for example ">&-" closes
    // standard output).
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
        const int status = exit_status_of(std::system(command.c_str()));
        RunResult result{status, read_bytes(out), read_bytes(err)};
        // With its streams redirected, a failed run ends at once: it never
        // asks for a key.
        EXPECT_EQ(result.out.find(KEY_PROMPT), std::string::npos);
        return result;
    }

    // Opens dat.txt and holds it as a run of the program does while it
    // writes, with `partial` written so far.
    void hold_output_as_a_run_does(const std::string& partial)
    {
        SystemFile output{};
        ASSERT_EQ(test_support::open_output_as_a_run_does(path("dat.txt"), output), OutputOutcome::opened);
        held_ = output;
        std::size_t written = 0;
        ASSERT_EQ(write_all(output, partial.data(), partial.size(), written), 0);
    }

    test_support::ScratchFolder folder_;
    std::optional<SystemFile> held_;
};

// Small inputs: every byte of the output, and the odd-length warning.
struct SmallFile {
    const char* name;
    std::string input;
    std::string output_lines; // dat.txt after the header
    bool odd_length;
};

void PrintTo(const SmallFile& f, std::ostream* os)
{
    *os << f.name;
}

class SmallFiles : public Conversion, public testing::WithParamInterface<SmallFile> {};

TEST_P(SmallFiles, GiveExactOutput)
{
    const SmallFile& f = GetParam();
    write_bytes(path("datl.bin"), f.input);
    const RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_bytes(path("dat.txt")), HEADER + f.output_lines);
    EXPECT_EQ(r.out, START);
    if (f.odd_length) {
        EXPECT_EQ(r.err, "datl2txt: warning: datl.bin has an odd length; its last byte was ignored" + ERROR_LINE_END);
    } else {
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Basic, SmallFiles,
    testing::Values(
        SmallFile{"Empty", "", "", false},
        SmallFile{"OneByte", std::string("\x7F", 1), "", true},
        SmallFile{"ThreeBytes", std::string("\x57\x33\x01", 3), "1\r\n", true},
        SmallFile{"TellingCodes",
                  std::string("\xD0\x03\x57\x33\xFF\x7F\x00\x80\x00\x00\xCF\x03\xD1\x03", 14),
                  "0\r\n1\r\n2.61287\r\n-2.7734\r\n-0.080224\r\n-8.95137e-005\r\n7.48647e-005\r\n", false},
        // Four at a time, each code new in a different place of its group.
        SmallFile{"NewCodesInEveryPlace",
                  std::string("\xD0\x03\xD0\x03\xD0\x03\x57\x33"
                              "\xD0\x03\x57\x33\x57\x33\xFF\x7F",
                              16),
                  "0\r\n0\r\n0\r\n1\r\n0\r\n1\r\n1\r\n2.61287\r\n", false}),
    [](const testing::TestParamInfo<SmallFile>& p) { return p.param.name; });

// The bundled example against its dat.txt as checked in: fixed bytes, not
// the program's own rendering.
TEST_F(Conversion, BundledExampleGivesTheCheckedInText)
{
    fs::copy_file(native_path(DATL2TXT_SOURCE_DIR "/examples/datl.bin"), path("datl.bin"));
    const RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, START);
    EXPECT_TRUE(same_text(read_bytes(native_path(DATL2TXT_SOURCE_DIR "/tests/data/example-dat.txt")),
                          read_bytes(path("dat.txt"))));
}

TEST_F(Conversion, ExactlyAtTheFirstProgressStep)
{
    for (const std::size_t count : {359999u, 360000u, 360001u}) {
        const std::string input = sample_bytes(count);
        write_bytes(path("datl.bin"), input);
        const RunResult r = run();
        EXPECT_EQ(r.status, 0) << count;
        EXPECT_EQ(r.out, START + progress_lines(count >= 360000 ? 10 : 0)) << count;
        EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt")))) << count;
    }
}

TEST_F(Conversion, LongRunGoesPastOneHundredPercent)
{
    // 3,960,000 samples, and an odd byte to be ignored at the very end.
    const std::string input = sample_bytes(3960000, 977) + "\x01";
    write_bytes(path("datl.bin"), input);
    const RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, START + progress_lines(110));
    const std::string output = read_bytes(path("dat.txt"));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3960003);
    EXPECT_TRUE(same_text(expected_output(input), output));
}

TEST_F(Conversion, ReplacesAnExistingOutputFile)
{
    write_bytes(path("dat.txt"), std::string(5000, 'x'));
    write_bytes(path("datl.bin"), sample_bytes(3));
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(read_bytes(path("dat.txt")), expected_output(sample_bytes(3)));
}

TEST_F(Conversion, ArgumentsMakeNoDifference)
{
    write_bytes(path("datl.bin"), sample_bytes(10));
    const RunResult r = run("--help -o other.txt nonexistent.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, START);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(path("dat.txt")), expected_output(sample_bytes(10)));
    EXPECT_FALSE(fs::exists(path("other.txt")));
}

TEST_F(Conversion, MissingInputLeavesExistingOutputUntouched)
{
    RunResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("datl2txt: cannot open datl.bin: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("dat.txt")));

    write_bytes(path("dat.txt"), "earlier result\r\n");
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_bytes(path("dat.txt")), "earlier result\r\n");
}

TEST_F(Conversion, OutputThatCannotBeCreated)
{
    write_bytes(path("datl.bin"), sample_bytes(10));
    fs::create_directory(path("dat.txt"));
    const RunResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("datl2txt: cannot create dat.txt: "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Folders in which the run must refuse to start and change nothing: each
// names the files whose bytes must survive, and the one line on standard
// error.
class UnsafeFolders;
struct UnsafeFolder {
    const char* name;
    std::function<void(UnsafeFolders&)> make;
    const char* message;
    std::vector<const char*> kept;
};

void PrintTo(const UnsafeFolder& f, std::ostream* os)
{
    *os << f.name;
}

class UnsafeFolders : public Conversion, public testing::WithParamInterface<UnsafeFolder> {
public:
    void write(const char* name, const std::string& bytes) { write_bytes(path(name), bytes); }
    fs::path at(const char* name) const { return path(name); }
    void hold(const std::string& partial) { hold_output_as_a_run_does(partial); }
};

const std::string RAW_DATA = sample_bytes(1000);
const std::string EARLIER_TEXT = expected_output(sample_bytes(20));

TEST_P(UnsafeFolders, RefuseAndChangeNothing)
{
    const UnsafeFolder& f = GetParam();
    f.make(*this);
    std::vector<std::string> before;
    for (const char* name : f.kept) {
        before.push_back(read_bytes(path(name)));
    }
    const RunResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "not even the start message";
    EXPECT_EQ(r.err.rfind(std::string("datl2txt: ") + f.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (std::size_t i = 0; i < f.kept.size(); ++i) {
        EXPECT_TRUE(same_text(before[i], read_bytes(path(f.kept[i])))) << f.kept[i];
    }
}

const auto SAME_FILE = "datl.bin and dat.txt are the same file";
const auto IN_USE = "dat.txt is being written by another run or program";

std::vector<UnsafeFolder> unsafe_folders()
{
    std::vector<UnsafeFolder> folders = {
        UnsafeFolder{"OutputIsAHardLinkToTheInput",
                     [](UnsafeFolders& in) {
                         in.write("datl.bin", RAW_DATA);
                         fs::create_hard_link(in.at("datl.bin"), in.at("dat.txt"));
                     },
                     SAME_FILE, {"datl.bin"}},
        UnsafeFolder{"InputIsAFolder",
                     [](UnsafeFolders& in) {
                         fs::create_directory(in.at("datl.bin"));
                         in.write("dat.txt", EARLIER_TEXT);
                     },
                     "cannot open datl.bin: ", {"dat.txt"}},
        UnsafeFolder{"AnotherRunWritesTheOutput",
                     [](UnsafeFolders& in) {
                         in.write("datl.bin", RAW_DATA);
                         in.hold(EARLIER_TEXT);
                     },
                     IN_USE, {"dat.txt", "datl.bin"}},
    };
#if !defined(_WIN32)
    folders.push_back({"OutputIsASymbolicLinkToTheInput",
                       [](UnsafeFolders& in) {
                           in.write("datl.bin", RAW_DATA);
                           fs::create_symlink("datl.bin", in.at("dat.txt"));
                       },
                       SAME_FILE, {"datl.bin"}});
    folders.push_back({"InputIsASymbolicLinkToTheOutput",
                       [](UnsafeFolders& in) {
                           in.write("dat.txt", EARLIER_TEXT);
                           fs::create_symlink("dat.txt", in.at("datl.bin"));
                       },
                       SAME_FILE, {"dat.txt"}});
#endif
    return folders;
}

INSTANTIATE_TEST_SUITE_P(Basic, UnsafeFolders, testing::ValuesIn(unsafe_folders()),
                         [](const testing::TestParamInfo<UnsafeFolder>& p) { return p.param.name; });

// Standard output or error redirected into dat.txt itself: the run refuses,
// and no console text lands in dat.txt.
struct ConsoleIntoOutput {
    const char* name;
    const char* stdout_redirect;
    const char* stderr_redirect;
    bool appends;              // the shell keeps the earlier dat.txt
    const char* message_where; // "out", "err" or "" (nowhere left to say it)
};

void PrintTo(const ConsoleIntoOutput& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleIntoOutputFile : public Conversion, public testing::WithParamInterface<ConsoleIntoOutput> {};

TEST_P(ConsoleIntoOutputFile, IsRefusedWithNothingWrittenThere)
{
    const ConsoleIntoOutput& c = GetParam();
    write_bytes(path("datl.bin"), sample_bytes(101) + "\x01"); // a warning, too, would be due
    write_bytes(path("dat.txt"), EARLIER_TEXT);
    const RunResult r = run("", c.stdout_redirect, c.stderr_redirect);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_bytes(path("dat.txt")), c.appends ? EARLIER_TEXT : "");
    const std::string said = std::string(c.message_where) == "out" ? r.out : r.err;
    if (*c.message_where != '\0') {
        EXPECT_NE(said.find(" is dat.txt itself"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Basic, ConsoleIntoOutputFile,
    testing::Values(ConsoleIntoOutput{"Output", "> dat.txt", "", false, "err"},
                    ConsoleIntoOutput{"OutputAppending", ">> dat.txt", "", true, "err"},
                    ConsoleIntoOutput{"Error", "", "2> dat.txt", false, "out"},
                    ConsoleIntoOutput{"Both", "> dat.txt", "2>&1", false, ""}),
    [](const testing::TestParamInfo<ConsoleIntoOutput>& p) { return p.param.name; });

#if !defined(_WIN32)

TEST_F(Conversion, InputFromAPipeConverts)
{
    const std::string input = sample_bytes(70000) + "\x05";
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    // In the background, bounded, and holding none of the test's streams.
    const std::string feed = "timeout 60 cat " + quoted(path("input.bin").string()) + " > " +
                             quoted(path("datl.bin").string()) + " 2>/dev/null </dev/null &";
    write_bytes(path("input.bin"), input);
    ASSERT_EQ(std::system(feed.c_str()), 0);
    const RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("odd length"), std::string::npos);
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

// A read that fails (here the first, on a file that opens but cannot be
// read from its start) ends the run with an error; what was converted stays.
TEST_F(Conversion, ReadErrorKeepsWhatWasConverted)
{
    fs::create_symlink("/proc/self/mem", path("datl.bin"));
    const RunResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, START);
    EXPECT_EQ(r.err.rfind("datl2txt: error reading datl.bin: ", 0), 0u) << r.err;
    EXPECT_EQ(read_bytes(path("dat.txt")), HEADER);
}

TEST_F(Conversion, FullDeviceIsReportedWhetherAtTheEndOrMidway)
{
    for (const std::size_t count : {0u, 10u, 800000u}) {
        write_bytes(path("datl.bin"), sample_bytes(count));
        fs::remove(path("dat.txt"));
        fs::create_symlink("/dev/full", path("dat.txt"));
        const RunResult r = run();
        EXPECT_EQ(r.status, 1) << count;
        EXPECT_NE(r.err.find("datl2txt: error writing dat.txt: "), std::string::npos) << count << r.err;
        EXPECT_EQ(r.out, START) << "no progress once writing failed; " << count;
    }
}

// Starts the program in `dir` with standard output on `out_fd`, its files
// limited to `file_size_limit` bytes when given (writes past it then fail
// with EFBIG instead of killing it).
pid_t start_program(const fs::path& dir, int out_fd, std::optional<rlim_t> file_size_limit = std::nullopt)
{
    const pid_t child = fork();
    if (child == 0) {
        if (file_size_limit) {
            const rlimit limit{*file_size_limit, *file_size_limit};
            std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(97);
            }
        }
        if (chdir(dir.c_str()) != 0 || dup2(out_fd, 1) < 0) {
            _exit(99);
        }
        execl(DATL2TXT_PROGRAM, DATL2TXT_PROGRAM, static_cast<char*>(nullptr));
        _exit(98);
    }
    return child;
}

int wait_for(pid_t child)
{
    int status = 0;
    return waitpid(child, &status, 0) == child ? exit_status_of(status) : -1;
}

TEST_F(Conversion, StandardOutputWhoseReaderHasGone)
{
    const std::string input = sample_bytes(720000);
    write_bytes(path("datl.bin"), input);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]); // no reader at all: every console write fails
    const pid_t child = start_program(folder_.path(), pipe_ends[1]);
    close(pipe_ends[1]);
    EXPECT_EQ(wait_for(child), 0) << "not killed by SIGPIPE, and a success";
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

TEST_F(Conversion, ClosedStandardStreamsSpoilNothing)
{
    // With standard input and output closed, the files would take their
    // descriptors and console text could land in dat.txt.
    const std::string input = sample_bytes(360000);
    write_bytes(path("datl.bin"), input);
    const RunResult r = run("", "<&- >&-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

// Reads from `fd` until `wanted` bytes have come or 20 seconds have passed.
std::string read_for_a_while(int fd, std::size_t wanted)
{
    std::string got;
    while (got.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) {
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

// Fed through a pipe, the run shows each message as soon as it is due: the
// start message before any data, and a progress message only once its lines
// are in dat.txt.
TEST_F(Conversion, MessagesShowWhenDueAndAfterTheirLines)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    pid_t child = start_program(folder_.path(), console[1]);
    close(console[1]);
    // Should the test stop early, the program waiting on the pipe goes too.
    struct Reap {
        pid_t& child;
        ~Reap()
        {
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    } reap{child};
    // Opens as soon as the program has opened its end (for 20 seconds at most).
    int feed = -1;
    for (int tries = 0; feed < 0 && tries < 2000; ++tries) {
        feed = open(path("datl.bin").c_str(), O_WRONLY | O_NONBLOCK);
        if (feed < 0) {
            usleep(10000);
        }
    }
    ASSERT_GE(feed, 0) << "the program never opened datl.bin";
    ASSERT_EQ(fcntl(feed, F_SETFL, 0), 0);
    EXPECT_EQ(read_for_a_while(console[0], START.size()), START) << "shown before any data";

    const std::string input = sample_bytes(360000);
    ASSERT_EQ(write(feed, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    const std::string progress = progress_message(10);
    EXPECT_EQ(read_for_a_while(console[0], progress.size()), progress);
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))))
        << "every line is written before its progress message";

    close(feed);
    EXPECT_EQ(read_for_a_while(console[0], 1), "");
    close(console[0]);
    EXPECT_EQ(wait_for(child), 0);
    child = -1;
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

// A write failure anywhere leaves dat.txt ending on a whole line, a prefix
// of the right text, and shows no progress message for lines not written.
TEST_F(Conversion, WriteFailureLeavesWholeLines)
{
    const std::string input = sample_bytes(400000);
    write_bytes(path("datl.bin"), input);
    const std::string expected = expected_output(input);
    const std::size_t first_progress_output = expected_output(sample_bytes(360000)).size();
    for (const std::size_t limit : {std::size_t{5}, std::size_t{20}, std::size_t{262144 + 7},
                                    first_progress_output - 1, expected.size() - 3}) {
        int console[2];
        ASSERT_EQ(pipe(console), 0); // not a file: the size limit would cut it too
        const pid_t child = start_program(folder_.path(), console[1], limit);
        close(console[1]);
        EXPECT_EQ(wait_for(child), 1) << limit;
        const std::string shown = read_for_a_while(console[0], 1000);
        close(console[0]);
        const std::string output = read_bytes(path("dat.txt"));
        const std::size_t last_line_end = expected.rfind('\n', limit - 1);
        const std::size_t whole = last_line_end == std::string::npos ? 0 : last_line_end + 1;
        EXPECT_TRUE(same_text(expected.substr(0, whole), output)) << limit;
        EXPECT_EQ(shown, START + progress_lines(limit >= first_progress_output ? 10 : 0)) << limit;
    }
}

// A real full disk: a small tmpfs, which only root may mount.
TEST_F(Conversion, FullDiskLeavesWholeLines)
{
    const fs::path disk = path("disk");
    fs::create_directory(disk);
    if (geteuid() != 0 || mount("datl2txt-test", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root (and a system that allows it)";
    }
    struct Unmount {
        const fs::path& disk;
        ~Unmount() { umount(disk.c_str()); }
    } unmount{disk};
    const std::string input = sample_bytes(200000);
    write_bytes(disk / "datl.bin", input);
    const int out = open(path("stdout.captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = start_program(disk, out);
    close(out);
    EXPECT_EQ(wait_for(child), 1);
    const std::string output = read_bytes(disk / "dat.txt");
    const std::string expected = expected_output(input);
    ASSERT_GT(output.size(), 100000u);
    ASSERT_LT(output.size(), expected.size());
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
    EXPECT_TRUE(same_text(expected.substr(0, output.size()), output));
}

// Many logger runs, one folder each, converted by the loop the README shows:
// a folder that fails is named, and the others are converted all the same.
TEST_F(Conversion, EveryFolderOfAFolderInOneLoop)
{
    const fs::path runs = path("runs");
    for (const char* run : {"run1", "run2", "run3"}) {
        fs::create_directories(runs / run);
    }
    write_bytes(runs / "run1" / "datl.bin", sample_bytes(30));
    write_bytes(runs / "run3" / "datl.bin", sample_bytes(40, 7)); // run2 has no datl.bin
    const fs::path bin = path("bin");
    fs::create_directory(bin);
    fs::create_symlink(DATL2TXT_PROGRAM, bin / "datl2txt");
    const std::string command = "cd " + quoted(runs.string()) + " && PATH=" + quoted(bin.string()) +
                                ":$PATH && " +
                                "for d in */; do (cd \"$d\" && datl2txt >/dev/null) || echo \"datl2txt failed in $d\"; "
                                "done > loop.out 2> loop.err";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_bytes(runs / "run1" / "dat.txt"), expected_output(sample_bytes(30)));
    EXPECT_EQ(read_bytes(runs / "run3" / "dat.txt"), expected_output(sample_bytes(40, 7)));
    EXPECT_FALSE(fs::exists(runs / "run2" / "dat.txt"));
    EXPECT_EQ(read_bytes(runs / "loop.out"), "datl2txt failed in run2/\n");
    EXPECT_NE(read_bytes(runs / "loop.err").find("datl2txt: cannot open datl.bin"), std::string::npos);
}

#endif

} // namespace
