// End-to-end tests of runs that succeed: the built program run in a scratch
// folder of its own, with dat.txt, standard output, standard error and the
// exit status compared byte for byte against expectations of the tests' own.

#include "tests/support/documented_loops.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/program_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace test_support;

namespace {

const std::string& START = START_SJIS;

std::string progress_lines(int up_to_percent)
{
    return progress_lines_sjis(up_to_percent);
}

// The harness's own rule: a result of std::system that says the shell never
// ran the program is tried again, never taken as the program's.
TEST(Harness, ShellThatNeverRanTheProgramIsToldFromItsResult)
{
    struct Case {
        int system_result;
        bool never_ran;
    };
    const Case cases[] = {
        {-1, true}, {0, false},
#if defined(_WIN32)
        {1, false}, {9009, true}, {static_cast<int>(0xC000013Au), false}, {3, false},
#else
        {1 << 8, false}, {127 << 8, false}, {SIGINT, false},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_could_not_start_it(c.system_result), c.never_ran) << c.system_result;
    }
}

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
        EXPECT_EQ(r.err, error_line("warning: datl.bin has an odd length (usually a copy cut short); its last byte "
                                    "was ignored"));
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

// Arguments change nothing but one warning that says so, beside the
// odd-length one: a user who named a file or asked for help learns that
// the folder's own datl.bin was converted.
TEST_F(Conversion, ArgumentsMakeNoDifferenceButAreSaidToBeIgnored)
{
    write_bytes(path("datl.bin"), sample_bytes(10) + "\x01");
    const RunResult r = run("--help -o other.txt nonexistent.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, START);
    EXPECT_EQ(r.err, error_line("warning: arguments are ignored; datl2txt converts datl.bin in the folder it runs in") +
                         error_line("warning: datl.bin has an odd length (usually a copy cut short); its last byte was "
                                    "ignored"));
    EXPECT_EQ(read_bytes(path("dat.txt")), expected_output(sample_bytes(10)));
    EXPECT_FALSE(fs::exists(path("other.txt")));
}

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
    EXPECT_EQ(r.err, error_line("warning: datl.bin has an odd length (usually a copy cut short); its last byte was "
                                "ignored"));
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

TEST_F(Conversion, StandardOutputWhoseReaderHasGone)
{
    const std::string input = sample_bytes(720000);
    write_bytes(path("datl.bin"), input);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]); // no reader at all: every console write fails
    const pid_t child = start_program(folder_.path(), {.out_fd = pipe_ends[1]});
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

// Fed through a pipe, the run shows each message as soon as it is due: the
// start message before any data, and a progress message only once its lines
// are in dat.txt.
TEST_F(Conversion, MessagesShowWhenDueAndAfterTheirLines)
{
    ASSERT_EQ(mkfifo(path("datl.bin").c_str(), 0600), 0);
    int console[2];
    ASSERT_EQ(pipe(console), 0);
    pid_t child = start_program(folder_.path(), {.out_fd = console[1]});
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
    // Opens as soon as the program has opened its end (for PATIENCE_SECONDS
    // at most).
    int feed = -1;
    for (int tries = 0; feed < 0 && tries < PATIENCE_SECONDS * 100; ++tries) {
        feed = open(path("datl.bin").c_str(), O_WRONLY | O_NONBLOCK);
        if (feed < 0) {
            usleep(10000);
        }
    }
    ASSERT_GE(feed, 0) << "the program did not open datl.bin within " << PATIENCE_SECONDS << " s";
    ASSERT_EQ(fcntl(feed, F_SETFL, 0), 0);
    EXPECT_EQ(read_for_a_while(console[0], START.size()), START) << "shown before any data";

    const std::string input = sample_bytes(360000);
    ASSERT_EQ(write(feed, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    const std::string progress = progress_lines(10);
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

// On a terminal whose locale's character set is UTF-8 the messages are
// written in UTF-8, so that they read as Japanese; on any other terminal, and
// through a pipe or into a file whatever the locale, they are the
// established Shift_JIS bytes. dat.txt is the same either way.
struct ConsoleCase {
    const char* name;
    bool terminal;
    const char* locale;
    bool utf8;
};

void PrintTo(const ConsoleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleEncodings : public Conversion, public testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleEncodings, ReadRightWhereTheyAreShown)
{
    const ConsoleCase& c = GetParam();
    const std::string input = sample_bytes(360000);
    write_bytes(path("datl.bin"), input);
    int reader = -1;
    int writer = -1;
    ASSERT_TRUE(open_console_stand_in(c.terminal, reader, writer));
    const pid_t child =
        start_program(folder_.path(), {.out_fd = writer, .environment = {std::string("LC_ALL=") + c.locale}});
    close(writer);
    const std::string expected = c.utf8 ? START_UTF8 + progress_lines_utf8(10) : START_SJIS + progress_lines_sjis(10);
    EXPECT_EQ(read_for_a_while(reader, expected.size()), expected);
    EXPECT_EQ(wait_for(child), 0);
    close(reader);
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Basic, ConsoleEncodings,
                         testing::Values(ConsoleCase{"TerminalInUTF8Locale", true, "C.UTF-8", true},
                                         ConsoleCase{"TerminalInCLocale", true, "C", false},
                                         ConsoleCase{"PipeInUTF8Locale", false, "C.UTF-8", false}),
                         [](const testing::TestParamInfo<ConsoleCase>& p) { return p.param.name; });

// Many logger runs, one folder each, converted by the loop each manual page
// shows, taken from the page: every folder named before its run, a folder
// without datl.bin skipped with a word, a failure that does not stop the
// others, and at the end the failed folders listed and status 1.
TEST_F(Conversion, EveryFolderOfAFolderInOneLoop)
{
    // What a loop says, in its own words for a skipped folder and for the
    // list of failures; the program's lines are English (LANG=C).
    const auto said = [](const std::string& skipped, const std::string& failed) {
        return "a-notes: " + skipped + "\n" +
               "b-odd:\n"
               "datl2txt: warning: datl.bin has an odd length (usually a copy cut short); its last byte was ignored\n"
               "c-failed:\n"
               "datl2txt: cannot open datl.bin: Is a directory\n"
               "d-good:\n"
               "e-good:\n" +
               failed + ": c-failed\n";
    };
    const struct {
        const char* page;
        const char* section;
        std::string said; // standard output and error together
    } pages[] = {
        {"datl2txt.1.in", ".SH EXAMPLES", said("skipped, no datl.bin", "datl2txt failed in")},
        {"datl2txt.ja.1.in", ".SH \xE4\xBE\x8B", // 例
         said("datl.bin \xE3\x81\x8C\xE3\x81\xAA\xE3\x81\x84\xE3\x81\xAE\xE3\x81\xA7\xE9\xA3\x9B\xE3\x81\xB0"
              "\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99", // がないので飛ばします
              "datl2txt \xE3\x81\x8C\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\x9F\xE3\x83\x87\xE3\x82\xA3"
              "\xE3\x83\xAC\xE3\x82\xAF\xE3\x83\x88\xE3\x83\xAA")}, // が失敗したディレクトリ
    };
    const fs::path bin = path("bin");
    fs::create_directory(bin);
    fs::create_symlink(DATL2TXT_PROGRAM, bin / "datl2txt");
    for (const auto& page : pages) {
        const fs::path runs = path("runs");
        fs::remove_all(runs);
        for (const char* run : {"a-notes", "b-odd", "c-failed/datl.bin", "d-good", "e-good"}) {
            fs::create_directories(runs / run);
        }
        write_bytes(runs / "b-odd" / "datl.bin", sample_bytes(20) + "\x07");
        write_bytes(runs / "d-good" / "datl.bin", sample_bytes(30));
        write_bytes(runs / "e-good" / "datl.bin", sample_bytes(40, 7));
        write_bytes(path("convert-all.sh"), documented_shell_loop(page.page, page.section));
        const std::string command = "cd " + quoted(runs.string()) + " && PATH=" + quoted(bin.string()) +
                                    ":$PATH LANG=C sh ../convert-all.sh > ../loop.out 2>&1";
        EXPECT_EQ(exit_status_of(std::system(command.c_str())), 1) << page.page;
        EXPECT_EQ(read_bytes(path("loop.out")), page.said) << page.page;
        EXPECT_EQ(read_bytes(runs / "b-odd" / "dat.txt"), expected_output(sample_bytes(20))) << page.page;
        EXPECT_EQ(read_bytes(runs / "d-good" / "dat.txt"), expected_output(sample_bytes(30))) << page.page;
        EXPECT_EQ(read_bytes(runs / "e-good" / "dat.txt"), expected_output(sample_bytes(40, 7))) << page.page;
        EXPECT_FALSE(fs::exists(runs / "a-notes" / "dat.txt")) << page.page;
        EXPECT_FALSE(fs::exists(runs / "c-failed" / "dat.txt")) << page.page;
    }
}

#endif

} // namespace
