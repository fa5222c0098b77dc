// End-to-end tests: the built program run in a fresh temporary folder on
// small fixtures, with dat.txt, standard output, standard error and the exit
// status compared byte for byte.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/console_messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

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

// The program's path as the shell of this platform wants it.
std::string program_path()
{
    std::string path = DATL2TXT_PROGRAM;
#if defined(_WIN32)
    if (!path.empty() && path[0] == '/') { // a build-tree path seen through wine's Z: drive
        path = "Z:" + path;
    }
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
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

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// `count` samples, every code in turn from `first`, as file bytes.
std::string sample_bytes(std::size_t count, std::uint16_t first = 0)
{
    std::string bytes;
    bytes.reserve(2 * count);
    std::uint16_t code = first;
    for (std::size_t i = 0; i < count; ++i, code = static_cast<std::uint16_t>(code * 37u + 12345u)) {
        bytes += static_cast<char>(code & 0xFF);
        bytes += static_cast<char>(code >> 8);
    }
    return bytes;
}

// What dat.txt must hold for the complete samples of `bytes`.
std::string expected_output(const std::string& bytes)
{
    static const std::vector<CodeLine> lines = build_code_lines();
    std::string text = HEADER;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const SampleCode code = sample_code_from_bytes(static_cast<unsigned char>(bytes[i]),
                                                       static_cast<unsigned char>(bytes[i + 1]));
        const CodeLine& line = lines[code_index(code)];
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
    void SetUp() override
    {
        static std::atomic<int> serial{0};
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("datl2txt-test-" + std::string(info->name()) + "-" + std::to_string(serial++) + "-" +
                std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path path(const char* name) const { return dir_ / name; }

    // Runs the program in the folder; `redirect_stdout` replaces the
    // capture of standard output (for example with ">&-" to close it).
    RunResult run(const std::string& arguments = "", const std::string& redirect_stdout = "")
    {
        const fs::path out = dir_ / "stdout.captured";
        const fs::path err = dir_ / "stderr.captured";
        const std::string stdout_part = redirect_stdout.empty() ? "> " + quoted(out.string()) : redirect_stdout;
#if defined(_WIN32)
        const std::string command = "cd /d " + quoted(dir_.string()) + " && " + quoted(program_path()) + " " +
                                    arguments + " " + stdout_part + " 2> " + quoted(err.string());
#else
        const std::string command = "cd " + quoted(dir_.string()) + " && " + quoted(program_path()) + " " +
                                    arguments + " " + stdout_part + " 2> " + quoted(err.string());
#endif
        const int status = exit_status_of(std::system(command.c_str()));
        return {status, read_bytes(out), read_bytes(err)};
    }

    fs::path dir_;
};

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
                  "0\r\n1\r\n2.61287\r\n-2.7734\r\n-0.080224\r\n-8.95137e-005\r\n7.48647e-005\r\n", false}),
    [](const testing::TestParamInfo<SmallFile>& p) { return p.param.name; });

TEST_F(Conversion, ExactlyAtTheFirstProgressStep)
{
    for (const std::size_t count : {359999u, 360000u, 360001u}) {
        const std::string input = sample_bytes(count);
        write_bytes(path("datl.bin"), input);
        const RunResult r = run();
        EXPECT_EQ(r.status, 0) << count;
        EXPECT_EQ(r.out, START + progress_lines(count >= 360000 ? 10 : 0)) << count;
        EXPECT_EQ(read_bytes(path("dat.txt")), expected_output(input)) << count;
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
    EXPECT_TRUE(output == expected_output(input)) << "dat.txt differs";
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

TEST_F(Conversion, InputThatCannotBeRead)
{
    fs::create_directory(path("datl.bin"));
    const RunResult r = run();
    EXPECT_EQ(r.status, 1);
#if defined(_WIN32)
    // Windows refuses to open a folder as a file at all.
    EXPECT_NE(r.err.find("datl2txt: cannot open datl.bin: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("dat.txt")));
#else
    // POSIX opens it, and the first read fails: what was converted stays.
    EXPECT_EQ(r.out, START);
    EXPECT_NE(r.err.find("datl2txt: error reading datl.bin: "), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(path("dat.txt")), HEADER);
#endif
}

#if !defined(_WIN32)

TEST_F(Conversion, FullDiskIsReportedWhetherAtTheEndOrMidway)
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

TEST_F(Conversion, ClosedStandardStreamsSpoilNothing)
{
    // With standard input and output closed, the files would take their
    // descriptors and console text could land in dat.txt.
    const std::string input = sample_bytes(360000);
    write_bytes(path("datl.bin"), input);
    const RunResult r = run("", "<&- >&-");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_bytes(path("dat.txt")) == expected_output(input)) << "dat.txt differs";
}

TEST_F(Conversion, StandardOutputWhoseReaderHasGone)
{
    const std::string input = sample_bytes(720000);
    write_bytes(path("datl.bin"), input);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]); // no reader at all: every console write fails
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir_.c_str()) != 0 || dup2(pipe_ends[1], 1) < 0) {
            _exit(99);
        }
        const std::string program = DATL2TXT_PROGRAM;
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    close(pipe_ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(exit_status_of(status), 0) << "not killed by SIGPIPE, and a success";
    EXPECT_TRUE(read_bytes(path("dat.txt")) == expected_output(input)) << "dat.txt differs";
}

#endif

} // namespace
