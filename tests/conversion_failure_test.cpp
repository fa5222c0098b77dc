// End-to-end tests of runs that fail: the whole message, the exit status and
// every byte that stays on disk, for each way a run can go wrong.

#include "convert/text_writer.hpp"
#include "tests/support/expected_text.hpp"
#include "tests/support/program_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace test_support;

namespace {

const std::string RAW_DATA = sample_bytes(1000);
const std::string EARLIER_TEXT = HEADER + "0\r\n1\r\n2.61287\r\n-8.95137e-005\r\n";

// The C library's words for the reasons the tests provoke; Windows, which
// refuses a folder as "access denied", gets the same words for it.
const char* const FOLDER_REFUSED = "Is a directory";
const char* const NO_SUCH_FILE = "No such file or directory";
// Stands for where the run looked (looked_in), which each folder names anew.
const std::string LOOKED_IN = " (looked in the folder)";

// Folders in which the run must refuse to start and change nothing: the one
// line on standard error, the files whose bytes must survive and the files
// that must not come to be.
class UnsafeFolders;
struct UnsafeFolder {
    const char* name;
    std::function<void(UnsafeFolders&)> make;
    std::string message;
    std::vector<const char*> kept;
    std::vector<const char*> absent;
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
#if defined(_WIN32)
    // Holds `name` open with no sharing at all, as a logger or a
    // spreadsheet holds its file, until the test ends.
    void hold_unshared(const char* name)
    {
        const HANDLE handle = CreateFileA(path(name).string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name;
        unshared_.push_back(handle);
    }
    void TearDown() override
    {
        for (const HANDLE handle : unshared_) {
            CloseHandle(handle);
        }
        Conversion::TearDown();
    }

private:
    std::vector<HANDLE> unshared_;
#endif
};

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
    std::string message = f.message;
    if (message.ends_with(LOOKED_IN)) {
        message.replace(message.size() - LOOKED_IN.size(), LOOKED_IN.size(), looked_in(folder_.path()));
    }
    EXPECT_EQ(r.err, error_line(message));
    for (std::size_t i = 0; i < f.kept.size(); ++i) {
        EXPECT_TRUE(same_text(before[i], read_bytes(path(f.kept[i])))) << f.kept[i];
    }
    for (const char* name : f.absent) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path(name)))) << name;
    }
}

const std::string SAME_FILE = "datl.bin and dat.txt are the same file; neither was changed";
const std::string IN_USE = "dat.txt is in use by another run or program; it was left as it is";

std::vector<UnsafeFolder> unsafe_folders()
{
    std::vector<UnsafeFolder> folders = {
        {"NoInput", [](UnsafeFolders&) {}, std::string("cannot open datl.bin: ") + NO_SUCH_FILE + LOOKED_IN, {},
         {"dat.txt"}},
        {"NoInputBesideAnEarlierOutput", [](UnsafeFolders& in) { in.write("dat.txt", EARLIER_TEXT); },
         std::string("cannot open datl.bin: ") + NO_SUCH_FILE + LOOKED_IN, {"dat.txt"}, {}},
        {"InputIsAFolder",
         [](UnsafeFolders& in) {
             fs::create_directory(in.at("datl.bin"));
             in.write("dat.txt", EARLIER_TEXT);
         },
         std::string("cannot open datl.bin: ") + FOLDER_REFUSED, {"dat.txt"}, {}},
        {"OutputIsAFolder",
         [](UnsafeFolders& in) {
             in.write("datl.bin", RAW_DATA);
             fs::create_directory(in.at("dat.txt"));
         },
         std::string("cannot create dat.txt: ") + FOLDER_REFUSED, {"datl.bin"}, {}},
        {"OutputIsAHardLinkToTheInput",
         [](UnsafeFolders& in) {
             in.write("datl.bin", RAW_DATA);
             fs::create_hard_link(in.at("datl.bin"), in.at("dat.txt"));
         },
         SAME_FILE, {"datl.bin"}, {}},
        {"AnotherRunWritesTheOutput",
         [](UnsafeFolders& in) {
             in.write("datl.bin", RAW_DATA);
             in.hold(EARLIER_TEXT);
         },
         IN_USE, {"dat.txt", "datl.bin"}, {}},
        // The other run gave the hard-linked dat.txt a file of its own,
        // which it holds as ever.
        {"AnotherRunWritesAHardLinkedOutput",
         [](UnsafeFolders& in) {
             in.write("datl.bin", RAW_DATA);
             in.write("dat.txt", EARLIER_TEXT + "7\r\n");
             fs::create_hard_link(in.at("dat.txt"), in.at("backup.txt"));
             in.hold(EARLIER_TEXT);
         },
         IN_USE, {"dat.txt", "datl.bin", "backup.txt"}, {}},
    };
#if defined(_WIN32)
    folders.push_back({"InputHeldByAnotherProgram",
                       [](UnsafeFolders& in) {
                           in.write("datl.bin", RAW_DATA);
                           in.write("dat.txt", EARLIER_TEXT);
                           in.hold_unshared("datl.bin");
                       },
                       "cannot open datl.bin: in use by another program", {"dat.txt"}, {}});
    folders.push_back({"OutputHeldByAnotherProgram",
                       [](UnsafeFolders& in) {
                           in.write("datl.bin", RAW_DATA);
                           in.write("dat.txt", EARLIER_TEXT);
                           in.hold_unshared("dat.txt");
                       },
                       IN_USE, {"datl.bin"}, {}});
#else
    folders.push_back({"OutputIsASymbolicLinkToTheInput",
                       [](UnsafeFolders& in) {
                           in.write("datl.bin", RAW_DATA);
                           fs::create_symlink("datl.bin", in.at("dat.txt"));
                       },
                       SAME_FILE, {"datl.bin"}, {}});
    folders.push_back({"InputIsASymbolicLinkToTheOutput",
                       [](UnsafeFolders& in) {
                           in.write("dat.txt", EARLIER_TEXT);
                           fs::create_symlink("dat.txt", in.at("datl.bin"));
                       },
                       SAME_FILE, {"dat.txt"}, {}});
#endif
    return folders;
}

INSTANTIATE_TEST_SUITE_P(Basic, UnsafeFolders, testing::ValuesIn(unsafe_folders()),
                         [](const testing::TestParamInfo<UnsafeFolder>& p) { return p.param.name; });

// Standard output or error redirected into dat.txt or datl.bin itself: the
// run refuses before it opens anything, no console text lands in either
// file, and the line saying so goes to the other stream.
struct ConsoleIntoFile {
    const char* name;
    const char* stdout_redirect;
    const char* stderr_redirect;
    const char* said_on;       // "out", "err" or "" (both streams are taken)
    const char* message;       // after "datl2txt: "
    const char* dat_txt;       // "earlier" or "empty" afterwards
    const char* datl_bin;      // "raw" or "empty" afterwards
    bool through_links = false; // dat.txt and datl.bin are links to earlier.txt and raw.bin
};

void PrintTo(const ConsoleIntoFile& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleIntoFiles : public Conversion, public testing::WithParamInterface<ConsoleIntoFile> {};

TEST_P(ConsoleIntoFiles, AreRefusedWithNothingWrittenThere)
{
    const ConsoleIntoFile& c = GetParam();
    // An odd length: a warning, too, would be due if the run went on.
    const std::string raw = RAW_DATA + "\x01";
    if (c.through_links) {
        write_bytes(path("raw.bin"), raw);
        write_bytes(path("earlier.txt"), EARLIER_TEXT);
#if !defined(_WIN32)
        fs::create_symlink("raw.bin", path("datl.bin"));
        fs::create_symlink("earlier.txt", path("dat.txt"));
#endif
    } else {
        write_bytes(path("datl.bin"), raw);
        write_bytes(path("dat.txt"), EARLIER_TEXT);
    }
    const RunResult r = run("", c.stdout_redirect, c.stderr_redirect);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_text(std::string(c.dat_txt) == "earlier" ? EARLIER_TEXT : "", read_bytes(path("dat.txt"))));
    EXPECT_TRUE(same_text(std::string(c.datl_bin) == "raw" ? raw : "", read_bytes(path("datl.bin"))));
    // The same line, with the system's line break, on either stream.
    if (std::string(c.said_on) == "err") {
        EXPECT_EQ(r.err, error_line(c.message));
    } else if (std::string(c.said_on) == "out") {
        EXPECT_EQ(r.out, error_line(c.message));
    }
}

const char* const OUT_IS_DAT_TXT = "standard output is dat.txt itself; send it elsewhere";
const char* const ERR_IS_DAT_TXT = "standard error is dat.txt itself; send it elsewhere";
const char* const OUT_IS_DATL_BIN = "standard output is datl.bin itself; send it elsewhere";
const char* const ERR_IS_DATL_BIN = "standard error is datl.bin itself; send it elsewhere";

std::vector<ConsoleIntoFile> console_into_files()
{
    std::vector<ConsoleIntoFile> cases = {
        {"Output", "> dat.txt", "", "err", OUT_IS_DAT_TXT, "empty", "raw"},
        {"OutputAppending", ">> dat.txt", "", "err", OUT_IS_DAT_TXT, "earlier", "raw"},
        {"Error", "", "2> dat.txt", "out", ERR_IS_DAT_TXT, "empty", "raw"},
        {"BothIntoOutput", "> dat.txt", "2>&1", "", "", "empty", "raw"},
        {"Input", "> datl.bin", "", "err", OUT_IS_DATL_BIN, "earlier", "empty"},
        {"InputAppending", ">> datl.bin", "", "err", OUT_IS_DATL_BIN, "earlier", "raw"},
        {"ErrorIntoInput", "", "2> datl.bin", "out", ERR_IS_DATL_BIN, "earlier", "empty"},
        {"ErrorAppendingToInput", "", "2>> datl.bin", "out", ERR_IS_DATL_BIN, "earlier", "raw"},
        {"OutputIntoOutputErrorIntoInput", ">> dat.txt", "2>> datl.bin", "", "", "earlier", "raw"},
    };
#if !defined(_WIN32)
    // The names are links to where the console goes: followed, they are the
    // same files.
    cases.push_back({"OutputThroughALink", ">> earlier.txt", "", "err", OUT_IS_DAT_TXT, "earlier", "raw", true});
    cases.push_back({"InputThroughALink", "", "2>> raw.bin", "out", ERR_IS_DATL_BIN, "earlier", "raw", true});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Basic, ConsoleIntoFiles, testing::ValuesIn(console_into_files()),
                         [](const testing::TestParamInfo<ConsoleIntoFile>& p) { return p.param.name; });

// Runs `work` on a thread of its own until join(), as another program
// beside the run would act (the Windows runtime of the win32 thread model
// has no std::thread).
class Beside {
public:
    explicit Beside(std::function<void()> work) : work_(std::move(work))
    {
#if defined(_WIN32)
        thread_ = CreateThread(nullptr, 0, &Beside::start, this, 0, nullptr);
        if (thread_ == nullptr) {
            work_();
        }
#else
        thread_ = std::thread(work_);
#endif
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    ~Beside() { join(); }
    void join()
    {
#if defined(_WIN32)
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
#else
        if (thread_.joinable()) {
            thread_.join();
        }
#endif
    }

private:
#if defined(_WIN32)
    static DWORD WINAPI start(void* self)
    {
        static_cast<Beside*>(self)->work_();
        return 0;
    }
    HANDLE thread_ = nullptr;
#else
    std::thread thread_;
#endif
    std::function<void()> work_;
};

// datl.bin changed by another program while the run reads it, on every
// platform: appended to (a logger still writing), or rewritten in place at
// its start with a new time of its last write. The change comes once the
// run has written its first block of text; a try in which the run had
// already written everything by then says nothing, and is made again.
TEST_F(Conversion, ADatlBinChangedBesideTheRunFailsIt)
{
    const std::string input = sample_bytes(3600000);
    const std::string more(4000, '\0');
    const std::uintmax_t whole = expected_output(input).size();
    for (const std::string how : {"append", "rewrite"}) {
        const std::optional<RunResult> judged = try_until_judged([&](int) -> std::optional<RunResult> {
            write_bytes(path("datl.bin"), input);
            fs::remove(path("dat.txt"));
            std::atomic<bool> ended{false};
            std::uintmax_t written_then = whole;
            Beside change([&] {
                std::error_code error;
                // Nothing yet while dat.txt is not there.
                const auto size_of_output = [&] {
                    const std::uintmax_t size = fs::file_size(path("dat.txt"), error);
                    return error ? 0 : size;
                };
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PATIENCE_SECONDS);
                while (!ended && size_of_output() < WRITE_BLOCK_BYTES &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (ended) {
                    return;
                }
                std::fstream file(path("datl.bin"), std::ios::in | std::ios::out | std::ios::binary);
                if (how == "append") {
                    file.seekp(0, std::ios::end);
                    file.write(more.data(), static_cast<std::streamsize>(more.size()));
                } else {
                    file.write("\x01\x02\x03\x04", 4);
                }
                file.close();
                if (how == "rewrite") {
                    fs::last_write_time(path("datl.bin"),
                                        fs::last_write_time(path("datl.bin")) + std::chrono::seconds(10), error);
                }
                written_then = size_of_output();
            });
            RunResult r = run();
            ended = true;
            change.join();
            // Only a run that was still writing when datl.bin changed must
            // say so.
            if (written_then >= whole) {
                return std::nullopt;
            }
            return r;
        });
        if (!judged) {
            GTEST_SKIP() << "the run ended before datl.bin could be changed beside it, " << START_TRIES
                         << " times (" << how << ")";
        }
        const RunResult& r = *judged;
        EXPECT_EQ(r.status, 1) << how;
        EXPECT_EQ(r.out.substr(0, START_SJIS.size()), START_SJIS) << how;
        const std::string said = "datl2txt: datl.bin changed while it was read; dat.txt holds the first ";
        ASSERT_TRUE(r.err.starts_with(said)) << how << ": " << r.err;
        const std::size_t samples = std::stoul(r.err.substr(said.size()));
        EXPECT_EQ(r.err, error_line(said.substr(10) + std::to_string(samples) + " samples")) << how;
        // Whole lines of what it read: the appended bytes, perhaps.
        const std::string read = (input + (how == "append" ? more : "")).substr(0, 2 * samples);
        EXPECT_GE(samples, 3600000u) << how;
        EXPECT_TRUE(same_text(expected_output(read), read_bytes(path("dat.txt")))) << how;
    }
}

// A dat.txt that has another hard link (a backup made with cp -al, or on
// Windows with mklink /h) gets a file of its own: the backup keeps its
// bytes, and nothing else is left in the folder.
TEST_F(Conversion, AHardLinkedDatTxtGetsAFileOfItsOwn)
{
    const std::string input = sample_bytes(5000);
    write_bytes(path("datl.bin"), input);
    write_bytes(path("dat.txt"), EARLIER_TEXT);
    fs::create_directory(path("backup"));
    fs::create_hard_link(path("dat.txt"), path("backup") / "dat.txt");
    const RunResult r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
    EXPECT_TRUE(same_text(EARLIER_TEXT, read_bytes(path("backup") / "dat.txt")));
    EXPECT_EQ(fs::hard_link_count(path("dat.txt")), 1u);
    EXPECT_EQ(fs::hard_link_count(path("backup") / "dat.txt"), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"backup", "dat.txt", "datl.bin", "stderr.captured", "stdout.captured"}));
}

#if defined(_WIN32)

// The program started in the test's folder with `error` as its standard
// error and NUL for the others: its exit status, or -1 if it was still
// running after PATIENCE_SECONDS, and how long it took in milliseconds.
struct TimedRun {
    long status;
    DWORD ms;
};
TimedRun run_with_standard_error(const fs::path& folder, HANDLE error)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nothing;
    start.hStdOutput = nothing;
    start.hStdError = error == nullptr ? nothing : error;
    PROCESS_INFORMATION process{};
    std::string command = quoted(native_path(DATL2TXT_PROGRAM));
    const std::string where = folder.string();
    const DWORD begun = GetTickCount();
    TimedRun run{-2, 0};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, where.c_str(), &start,
                       &process) != FALSE) {
        if (WaitForSingleObject(process.hProcess, PATIENCE_SECONDS * 1000) == WAIT_OBJECT_0) {
            DWORD status = 0;
            GetExitCodeProcess(process.hProcess, &status);
            run.status = static_cast<long>(status);
        } else {
            run.status = -1;
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.ms = GetTickCount() - begun;
    CloseHandle(nothing);
    return run;
}

// Standard error a pipe that takes nothing (its reader has stalled and the
// pipe is full): the failure's line waits its moment (STALLED_STREAM_MS),
// is given up, and the run ends with its status a few seconds at most after
// the same run with standard error going nowhere, rather than never.
TEST_F(Conversion, FailureLineToAStalledStandardErrorDoesNotHoldTheRun)
{
    // No datl.bin: the run fails at once.
    const TimedRun reference = run_with_standard_error(folder_.path(), nullptr);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherited, 4096));
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    // A writer of the test's own fills the pipe and waits in its write,
    // until the reader is closed.
    const std::string filler(1 << 20, 'x');
    Beside filling([&] {
        DWORD written = 0;
        WriteFile(writer, filler.data(), static_cast<DWORD>(filler.size()), &written, nullptr);
    });
    DWORD held = 0;
    for (int i = 0; i < PATIENCE_SECONDS * 20 && held == 0; ++i) {
        Sleep(50);
        PeekNamedPipe(reader, nullptr, 0, nullptr, &held, nullptr);
    }
    Sleep(200); // the writer's write now waits on the full pipe
    const TimedRun stalled = run_with_standard_error(folder_.path(), writer);
    CloseHandle(reader); // ends the filler's write
    filling.join();
    CloseHandle(writer);

    EXPECT_GT(held, 0u) << "the pipe never filled";
    ASSERT_EQ(reference.status, 1) << "the run without a stalled stream";
    ASSERT_NE(stalled.status, -1) << "still running after " << PATIENCE_SECONDS << " s: the line held the run";
    EXPECT_EQ(stalled.status, 1);
    EXPECT_LE(stalled.ms, reference.ms + 5000) << "the run took " << stalled.ms << " ms, " << reference.ms
                                               << " ms with standard error going nowhere";
}

// Windows will not cut a file that another program has mapped into its
// memory: emptying an earlier, longer dat.txt then fails, and the run must
// not go on and leave the old file's tail after the new lines.
TEST_F(Conversion, EarlierOutputThatCannotBeEmptiedStopsTheRun)
{
    write_bytes(path("datl.bin"), sample_bytes(10));
    const std::string older = EARLIER_TEXT + std::string(5000, '7') + "\r\n";
    write_bytes(path("dat.txt"), older);
    const HANDLE file = CreateFileW(path("dat.txt").wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* const view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const RunResult r = view == nullptr ? RunResult{} : run();
    if (view != nullptr) {
        UnmapViewOfFile(view);
    }
    if (mapping != nullptr) {
        CloseHandle(mapping);
    }
    CloseHandle(file);
    ASSERT_NE(view, nullptr) << "dat.txt could not be mapped";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // ERROR_USER_MAPPED_FILE has no errno value: Windows' own words (which
    // differ between Windows and wine) and its number.
    const std::string said = "datl2txt: cannot create dat.txt: ";
    const std::string number = " (1224)" + ERROR_LINE_END;
    EXPECT_TRUE(r.err.starts_with(said) && r.err.ends_with(number) && r.err.size() > said.size() + number.size())
        << r.err;
    EXPECT_EQ(r.err.find(". ("), std::string::npos) << r.err;
    EXPECT_TRUE(same_text(older, read_bytes(path("dat.txt"))));
}

#endif

#if !defined(_WIN32)

// The folder where the run looked for datl.bin, as a UTF-8 terminal shows
// it: a Japanese name in both languages, and a name too long for the line
// shortened in the middle.
TEST_F(Conversion, TheFolderLookedInReadsRightOnTheTerminal)
{
    const std::string japanese = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"; // データ
    std::string deep;
    for (int i = 0; i < 8; ++i) {
        deep += "/logger-run-folder-" + std::to_string(i);
    }
    const struct {
        const char* name;
        std::string folder; // below the scratch folder
        const char* language; // LANGUAGE, on a C.UTF-8 terminal
        bool shortened;
    } cases[] = {
        {"Japanese name, Japanese line", "/" + japanese, "ja", false},
        {"Japanese name, English line", "/" + japanese, "en", false},
        {"long name", deep, "en", true},
    };
    for (const auto& c : cases) {
        const fs::path where = fs::path(folder_.path().string() + c.folder);
        fs::create_directories(where);
        std::string folder = fs::canonical(where).string();
        if (c.shortened) {
            // Every character here is one unit: the start and the end, 96 in all.
            ASSERT_GT(folder.size(), 96u);
            folder = folder.substr(0, 32) + "..." + folder.substr(folder.size() - 61);
        }
        int reader = -1;
        int writer = -1;
        ASSERT_TRUE(open_console_stand_in(true, reader, writer));
        const ScratchFolder captures;
        ProgramStart how{.environment = {"LC_ALL=C.UTF-8", std::string("LANGUAGE=") + c.language}};
        how.out_fd = open((captures.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        how.err_fd = writer;
        const pid_t child = start_program(where, how);
        close(how.out_fd);
        close(writer);
        std::string expected =
            std::string(c.language) == "ja"
                ? japanese_line("cannot open datl.bin: <reason> (looked in <folder>)", "ENOENT|FOLDER", "utf8")
                : error_line("cannot open datl.bin: No such file or directory (looked in FOLDER)");
        expected.replace(expected.find("FOLDER"), 6, folder);
        EXPECT_EQ(read_for_a_while(reader, expected.size()), expected) << c.name;
        EXPECT_EQ(wait_for(child), 1) << c.name;
        close(reader);
    }
}

// A read that fails (here the first, on a file that opens but cannot be
// read from its start) ends the run with an error; what was converted stays.
TEST_F(Conversion, ReadErrorKeepsWhatWasConverted)
{
    fs::create_symlink("/proc/self/mem", path("datl.bin"));
    const RunResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, START_SJIS);
    EXPECT_EQ(r.err, error_line("error reading datl.bin: Input/output error" + holds(0)));
    EXPECT_TRUE(same_text(HEADER, read_bytes(path("dat.txt"))));
}

// A device that refuses every write: there is nothing to cut back, and the
// message says no more than what happened: the device received nothing.
TEST_F(Conversion, FullDeviceIsReportedWhetherAtTheEndOrMidway)
{
    for (const std::size_t count : {0u, 10u, 800000u}) {
        write_bytes(path("datl.bin"), sample_bytes(count));
        fs::remove(path("dat.txt"));
        fs::create_symlink("/dev/full", path("dat.txt"));
        const RunResult r = run();
        EXPECT_EQ(r.status, 1) << count;
        EXPECT_EQ(r.err, error_line("error writing dat.txt: No space left on device" + holds(0, false, false)))
            << count;
        EXPECT_EQ(r.out, START_SJIS) << "no progress once writing failed; " << count;
    }
}

// Both ends of a pipe, closed on exec.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe()
    {
        close_write();
        if (read_end >= 0) {
            close(read_end);
        }
    }
    void close_write()
    {
        if (write_end >= 0) {
            close(write_end);
            write_end = -1;
        }
    }
};

// A file-size limit, as ulimit -f, limits.conf or a batch system set it,
// with the program started as a shell starts it (the limit's signal at its
// default, which kills): the run ends as on a full disk, with dat.txt ending
// on a whole line, a prefix of the right text, and no progress message for
// lines not written. The limits include block boundaries, where the write
// that fails carries no byte at all.
TEST_F(Conversion, FileSizeLimitEndsTheRunAsAFullDiskDoes)
{
    const std::string input = sample_bytes(400000);
    write_bytes(path("datl.bin"), input);
    const std::string expected = expected_output(input);
    const std::size_t first_progress_output = expected_output(sample_bytes(360000)).size();
    for (const std::size_t limit : {std::size_t{5}, std::size_t{20}, WRITE_BLOCK_BYTES, WRITE_BLOCK_BYTES + 7,
                                    2 * WRITE_BLOCK_BYTES, first_progress_output - 1, expected.size() - 3}) {
        // Pipes, not files: the limit would cut those too.
        Pipe out;
        Pipe err;
        const pid_t child = start_program(folder_.path(), {.out_fd = out.write_end,
                                                           .err_fd = err.write_end,
                                                           .file_size_limit = limit});
        out.close_write();
        err.close_write();
        EXPECT_EQ(wait_for(child), 1) << limit;
        const std::size_t last_line_end = expected.rfind('\n', limit - 1);
        const std::size_t whole = last_line_end == std::string::npos ? 0 : last_line_end + 1;
        EXPECT_EQ(read_for_a_while(err.read_end, 1000),
                  error_line("error writing dat.txt: File too large" + holds(samples_in(expected.substr(0, whole)))))
            << limit;
        EXPECT_EQ(read_for_a_while(out.read_end, 1000),
                  START_SJIS + progress_lines_sjis(limit >= first_progress_output ? 10 : 0))
            << limit;
        EXPECT_TRUE(same_text(expected.substr(0, whole), read_bytes(path("dat.txt")))) << limit;
    }
}

// A tmpfs of `size` on a new folder `where`, unmounted when the object goes.
// Only root may mount one: `mounted` says whether it could be.
class Tmpfs {
public:
    Tmpfs(const fs::path& where, const char* size) : where_(where)
    {
        fs::create_directory(where);
        mounted = geteuid() == 0 &&
                  mount("datl2txt-test", where.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~Tmpfs()
    {
        if (mounted) {
            umount(where_.c_str());
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted = false;

private:
    fs::path where_;
};

const char* const NEEDS_ROOT = "mounting a tmpfs needs root (and a system that allows it)";

// A real full disk: a small tmpfs.
TEST_F(Conversion, FullDiskLeavesWholeLines)
{
    const fs::path disk = path("disk");
    const Tmpfs small(disk, "1m");
    if (!small.mounted) {
        GTEST_SKIP() << NEEDS_ROOT;
    }
    const std::string input = sample_bytes(200000);
    write_bytes(disk / "datl.bin", input);
    const RunResult r = run_program(disk, folder_.path(), {});
    EXPECT_EQ(r.status, 1);
    const std::string output = read_bytes(disk / "dat.txt");
    EXPECT_EQ(r.err, error_line("error writing dat.txt: No space left on device" + holds(samples_in(output))));
    const std::string expected = expected_output(input);
    ASSERT_GT(output.size(), 100000u);
    ASSERT_LT(output.size(), expected.size());
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
    EXPECT_TRUE(same_text(expected.substr(0, output.size()), output));
}

// Two file systems number their files independently: a file on one may have
// the inode number of datl.bin on the other and still be another file.
TEST_F(Conversion, SameInodeNumberOnAnotherFileSystemIsAnotherFile)
{
    const fs::path here = path("here");
    const fs::path there = path("there");
    const Tmpfs one(here, "8m");
    const Tmpfs other(there, "8m");
    if (!one.mounted || !other.mounted) {
        GTEST_SKIP() << NEEDS_ROOT;
    }

    const std::string input = sample_bytes(500);
    write_bytes(here / "datl.bin", input);
    struct stat input_info {};
    ASSERT_EQ(stat((here / "datl.bin").c_str(), &input_info), 0);
    // New files on the other file system until one has that inode number.
    fs::path twin;
    for (int i = 0; i < 1000 && twin.empty(); ++i) {
        const fs::path candidate = there / ("file" + std::to_string(i));
        write_bytes(candidate, EARLIER_TEXT);
        struct stat info {};
        ASSERT_EQ(stat(candidate.c_str(), &info), 0);
        if (info.st_ino == input_info.st_ino) {
            twin = candidate;
        }
    }
    if (twin.empty()) {
        GTEST_SKIP() << "this tmpfs never gave a file the inode number " << input_info.st_ino;
    }
    fs::create_symlink(twin, here / "dat.txt");
    const RunResult r = run_program(here, folder_.path(), {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(twin)));
    EXPECT_TRUE(same_text(input, read_bytes(here / "datl.bin")));

    // Standard output on that file is not standard output on datl.bin.
    write_bytes(twin, EARLIER_TEXT);
    fs::remove(here / "dat.txt");
    const int out_fd = open(twin.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out_fd, 0);
    const pid_t child = start_program(here, {.out_fd = out_fd});
    close(out_fd);
    EXPECT_EQ(wait_for(child), 0);
    EXPECT_TRUE(same_text(EARLIER_TEXT + START_SJIS, read_bytes(twin)));
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(here / "dat.txt")));
}

#if !defined(DATL2TXT_SANITIZE)

// A process memory limit (ulimit -v, a container): the run takes all its
// memory before it opens anything, so whatever limit stops it leaves both
// files as they were, with one line saying why. Limits rise from where the
// program cannot even start (the system or the C library stops it before
// main; nothing changes either) to where it converts.
TEST_F(Conversion, MemoryLimitLeavesBothFilesAsTheyAre)
{
    const std::string input = sample_bytes(300);
    write_bytes(path("datl.bin"), input);
    const rlim_t step = 128 * 1024;
    int refused = 0;
    bool started = false;
    bool converted = false;
    for (rlim_t limit = 512 * 1024; limit <= 64 * 1024 * 1024 && !converted; limit += step) {
        write_bytes(path("dat.txt"), EARLIER_TEXT);
        const RunResult r = run_program(folder_.path(), folder_.path(), {.memory_limit = limit});
        ASSERT_TRUE(same_text(input, read_bytes(path("datl.bin")))) << limit;
        if (r.status == 0) {
            converted = true;
            EXPECT_EQ(r.out, START_SJIS) << limit;
            EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt")))) << limit;
            continue;
        }
        ASSERT_TRUE(same_text(EARLIER_TEXT, read_bytes(path("dat.txt")))) << "limit " << limit << ": " << r.err;
        if (r.status != 1 && !started) {
            // Killed, or stopped by the C library, before the program began.
            EXPECT_EQ(r.out, "") << limit;
            continue;
        }
        started = true;
        ++refused;
        EXPECT_EQ(r.status, 1) << limit;
        EXPECT_EQ(r.out, "") << limit;
        EXPECT_EQ(r.err, error_line("not enough memory to convert datl.bin; dat.txt was left as it is")) << limit;
    }
    EXPECT_TRUE(converted);
    EXPECT_GT(refused, 0) << "no limit let the program start and then refused it";
}

#endif

#if defined(DATL2TXT_DYNAMIC_PROGRAM)

// Faults that no ordinary folder shows, planted by a small preload library
// in a dynamically linked build of the program: its calls of close, flock
// or ftruncate on dat.txt fail with the errno given.
class PlantedFaults : public Conversion {
protected:
    RunResult run_with(std::vector<std::string> environment, std::optional<rlim_t> file_size_limit = {})
    {
        environment.push_back("LD_PRELOAD=" DATL2TXT_FAULT_PRELOAD);
        // A sanitized program wants its runtime first; the preload library
        // only stands in front of three calls.
        environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
        return run_program(folder_.path(), capture_.path(),
                           {.file_size_limit = file_size_limit,
                            .environment = environment,
                            .program = DATL2TXT_DYNAMIC_PROGRAM});
    }
    ScratchFolder capture_;
};

// A close of dat.txt that fails (a network file system's late write error)
// fails a run that went well, after the odd-length warning where one is
// due; after a failure of its own the run keeps that failure's line.
TEST_F(PlantedFaults, FailingCloseOfTheOutputIsAFailure)
{
    const std::string input = sample_bytes(5000);
    const std::string odd = error_line("warning: datl.bin has an odd length (usually a copy cut short); its last "
                                       "byte was ignored");
    const struct {
        const char* name;
        std::string tail; // after the samples in datl.bin
        std::optional<rlim_t> file_size_limit;
        std::string err;
    } cases[] = {
        {"went well", "", {}, error_line("error writing dat.txt: Input/output error; dat.txt may not hold all 5000 "
                                         "samples")},
        {"odd length", "\x01", {},
         odd + error_line("error writing dat.txt: Input/output error; dat.txt may not hold all 5000 samples")},
        {"after a full disk", "", 1000,
         error_line("error writing dat.txt: File too large" +
                    holds(samples_in(expected_output(input).substr(0, 1000))))},
    };
    for (const auto& c : cases) {
        write_bytes(path("datl.bin"), input + c.tail);
        const RunResult r = run_with({"DATL2TXT_FAIL_CLOSE=" + std::to_string(EIO)}, c.file_size_limit);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// A file system without locks is no reason to refuse: the run goes on
// without one.
TEST_F(PlantedFaults, FileSystemWithoutLocksStillConverts)
{
    const std::string input = sample_bytes(5000);
    write_bytes(path("datl.bin"), input);
    for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        write_bytes(path("dat.txt"), EARLIER_TEXT);
        const RunResult r = run_with({"DATL2TXT_FAIL_FLOCK=" + std::to_string(error)});
        EXPECT_EQ(r.status, 0) << error << ": " << r.err;
        EXPECT_EQ(r.err, "") << error;
        EXPECT_EQ(r.out, START_SJIS) << error;
        EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt")))) << error;
    }
}

// When even cutting the torn line off fails, the message says the last line
// may be incomplete (and only then).
TEST_F(PlantedFaults, FailedCutIsOwnedUp)
{
    const std::string input = sample_bytes(1000);
    write_bytes(path("datl.bin"), input);
    const RunResult r = run_with({"DATL2TXT_FAIL_CUT=" + std::to_string(EIO)}, 1000);
    EXPECT_EQ(r.status, 1);
    // The lines whole within the limit's 1000 bytes, then the torn one.
    EXPECT_EQ(r.err, error_line("error writing dat.txt: File too large" +
                                holds(samples_in(expected_output(input).substr(0, 1000))) +
                                "; its last line may be incomplete"));
    EXPECT_EQ(read_bytes(path("dat.txt")).size(), 1000u) << "left as the failed write left it";
}

// Emptying an older, longer dat.txt when it is opened can fail: the run
// must not go on and leave the old file's tail after the new lines.
TEST_F(PlantedFaults, FailedEmptyingOfTheOutputStopsTheRun)
{
    write_bytes(path("datl.bin"), sample_bytes(10));
    const std::string older = EARLIER_TEXT + std::string(5000, '7') + "\r\n";
    write_bytes(path("dat.txt"), older);
    const RunResult r = run_with({"DATL2TXT_FAIL_EMPTY=" + std::to_string(EIO)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, error_line("cannot create dat.txt: Input/output error"));
    EXPECT_TRUE(same_text(older, read_bytes(path("dat.txt"))));
}

// Memory the kernel places off huge page boundaries (as kernels that do not
// align large mappings themselves do) serves the run as well. Every code,
// so that every part of the table is used.
TEST_F(PlantedFaults, MemoryPlacedOffHugePageBoundariesStillConverts)
{
    const std::string input = sample_file_bytes(every_code());
    write_bytes(path("datl.bin"), input);
    write_bytes(path("dat.txt"), EARLIER_TEXT);
    const RunResult r = run_with({"DATL2TXT_MAPS_OFF_HUGE_PAGES=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_text(expected_output(input), read_bytes(path("dat.txt"))));
}

// Requests to stop at the edges of a run, planted at the call where they
// come: while dat.txt is held but not yet emptied, it is left as it was
// (or, made by this run, empty, and the line says so); while the files are
// closed after every line was written, or while the odd-length warning is
// said, dat.txt is whole and says so, also when the close then fails. A
// failure the run meets with the stop or before it (a create refused,
// another run's lock, a full disk, a failing close) keeps its line. Every
// way, the run ends by the signal.
TEST_F(PlantedFaults, StopsAtTheEdgesOfARunAreHonouredAndSaidTruly)
{
    const std::string input = sample_bytes(1000);
    const struct {
        const char* name;
        const char* at;
        int signal_number;
        bool earlier_output;
        std::string out;
        std::string err;
        std::string output; // "-": there is no dat.txt
        std::string also = {}; // a second planted fault
        std::string input_tail = {}; // after the samples in datl.bin
        bool held_by_another_run = false;
        std::optional<rlim_t> file_size_limit = {};
    } cases[] = {
        {"held, not yet emptied", "DATL2TXT_SIGNAL_AT_FLOCK", SIGTERM, true, "",
         error_line("interrupted; dat.txt was left as it is"), EARLIER_TEXT},
        {"just created", "DATL2TXT_SIGNAL_AT_FLOCK", SIGHUP, false, "",
         error_line("interrupted; dat.txt was created empty"), ""},
        {"closing", "DATL2TXT_SIGNAL_AT_CLOSE", SIGINT, true, START_SJIS,
         error_line("interrupted; dat.txt holds all 1000 samples"), expected_output(input)},
        {"create refused", "DATL2TXT_SIGNAL_AT_CREATE", SIGINT, false, "",
         error_line("cannot create dat.txt: Permission denied"), "-",
         "DATL2TXT_FAIL_CREATE=" + std::to_string(EACCES)},
        {"odd-length warning", "DATL2TXT_SIGNAL_AT_WARNING", SIGTERM, true, START_SJIS,
         error_line("warning: datl.bin has an odd length (usually a copy cut short); its last byte was ignored") +
             error_line("interrupted; dat.txt holds all 1000 samples"),
         expected_output(input), {}, "\x01"},
        {"closing after a failed close", "DATL2TXT_SIGNAL_AT_CLOSE", SIGHUP, true, START_SJIS,
         error_line("error writing dat.txt: Input/output error; dat.txt may not hold all 1000 samples"),
         expected_output(input),
         "DATL2TXT_FAIL_CLOSE=" + std::to_string(EIO)},
        {"closing, odd length", "DATL2TXT_SIGNAL_AT_CLOSE", SIGINT, true, START_SJIS,
         error_line("warning: datl.bin has an odd length (usually a copy cut short); its last byte was ignored") +
             error_line("interrupted; dat.txt holds all 1000 samples"),
         expected_output(input), {}, "\x01"},
        {"another run holds dat.txt", "DATL2TXT_SIGNAL_AT_FLOCK", SIGTERM, false, "",
         error_line("dat.txt is in use by another run or program; it was left as it is"), EARLIER_TEXT, {}, {},
         true},
        {"a stop, then a failing close", "DATL2TXT_SIGNAL_AT_WRITE", SIGTERM, true, START_SJIS,
         error_line("interrupted; dat.txt holds all 1000 samples"), expected_output(input),
         "DATL2TXT_FAIL_CLOSE=" + std::to_string(EIO)},
        {"a full disk, then a stop", "DATL2TXT_SIGNAL_AT_FAILED_WRITE", SIGHUP, true, START_SJIS,
         error_line("error writing dat.txt: File too large" +
                    holds(samples_in(expected_output(input).substr(0, 1000)))),
         expected_output(input).substr(0, expected_output(input).rfind('\n', 999) + 1), {}, {}, false, 1000},
    };
    for (const auto& c : cases) {
        write_bytes(path("datl.bin"), input + c.input_tail);
        fs::remove(path("dat.txt"));
        if (c.earlier_output) {
            write_bytes(path("dat.txt"), EARLIER_TEXT);
        }
        if (c.held_by_another_run) {
            hold_output_as_a_run_does(EARLIER_TEXT);
        }
        std::vector<std::string> environment = {std::string(c.at) + "=" + std::to_string(c.signal_number)};
        if (!c.also.empty()) {
            environment.push_back(c.also);
        }
        const RunResult r = run_with(environment, c.file_size_limit);
        EXPECT_EQ(r.status, 128 + c.signal_number) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        if (c.output == "-") {
            EXPECT_FALSE(fs::exists(path("dat.txt"))) << c.name;
        } else {
            EXPECT_TRUE(fs::exists(path("dat.txt"))) << c.name;
            EXPECT_TRUE(same_text(c.output, read_bytes(path("dat.txt")))) << c.name;
        }
        EXPECT_EQ(read_bytes(path("datl.bin")), input + c.input_tail) << c.name;
        if (held_) {
            close_file(*held_);
            held_.reset();
        }
    }
}

// datl.bin changed while the run read it, one block in: a logger still
// appending, a copy started anew, a file rewritten in place or replaced
// under its name. The run reads to whatever end there is, keeps the whole
// lines of what it read, and fails with the line that says so and what
// dat.txt holds, in the user's language.
TEST_F(PlantedFaults, ADatlBinThatChangedWhileItWasReadFailsTheRun)
{
    const std::string input = sample_bytes(100000);
    const std::string other = sample_bytes(100000, 99);
    const std::string more(4000, '\0');
    const std::string rewritten = "\x01\x02\x03\x04" + input.substr(4);
    const struct {
        const char* how;
        std::string read;     // the bytes the run read: dat.txt holds their lines
        std::string left;     // datl.bin afterwards
        bool japanese = false;
    } cases[] = {
        {"append", input + more, input + more},
        {"rewrite", input, rewritten},
        {"shrink", input.substr(0, 100000), input.substr(0, 100000)},
        {"replace", input, other},
        {"append", input + more, input + more, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.how) + (c.japanese ? ", Japanese" : "");
        write_bytes(path("datl.bin"), input);
        write_bytes(path("datl.bin.new"), other);
        write_bytes(path("dat.txt"), EARLIER_TEXT);
        std::vector<std::string> environment = {std::string("DATL2TXT_CHANGE_INPUT_AT_READ=") + c.how};
        if (c.japanese) {
            environment.push_back("LANG=ja_JP.UTF-8");
        }
        const RunResult r = run_with(environment);
        const std::string count = std::to_string(c.read.size() / 2);
        std::string expected = error_line("datl.bin changed while it was read; dat.txt holds the first " + count +
                                          " samples");
        if (c.japanese) {
            expected = japanese_line("datl.bin changed while it was read; dat.txt holds the first <count> samples",
                                     "2520038", "shift_jis");
            expected.replace(expected.find("2520038"), 7, count);
        }
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, START_SJIS) << name;
        EXPECT_EQ(r.err, expected) << name;
        EXPECT_TRUE(same_text(expected_output(c.read), read_bytes(path("dat.txt")))) << name;
        EXPECT_TRUE(read_bytes(path("datl.bin")) == c.left) << name;
    }
}

// A dat.txt that has other hard links (a backup made with cp -al) gets a
// new file of its own: the backup keeps its bytes through a whole run, a
// stop and a failed write, and the new dat.txt keeps the old one's
// permissions. Through a symbolic link dat.txt is written in place as
// ever, its target's links with it.
TEST_F(PlantedFaults, AHardLinkToDatTxtKeepsItsBytes)
{
    // Long enough that the stop comes with the run well under way: the
    // lines of the first block of samples read (32768) stay whole.
    const std::string input = sample_bytes(400000);
    const std::string expected = expected_output(input);
    const std::string first_block = expected_output(input.substr(0, 2 * 32768));
    const fs::path backup = path("backup");
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::optional<rlim_t> file_size_limit;
        int status;
        std::string err;
        std::string output;
        bool through_a_symbolic_link = false;
    } cases[] = {
        {"whole run", {}, {}, 0, "", expected},
        {"stopped", {"DATL2TXT_SIGNAL_AT_WRITE=" + std::to_string(SIGTERM)}, {}, 128 + SIGTERM,
         error_line("interrupted; dat.txt holds the first 32768 samples"), first_block},
        {"file-size limit", {}, 1000, 1,
         error_line("error writing dat.txt: File too large" + holds(samples_in(expected.substr(0, 1000)))),
         expected.substr(0, expected.rfind('\n', 999) + 1)},
        {"through a symbolic link", {}, {}, 0, "", expected, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(backup);
        fs::remove(path("dat.txt"));
        fs::remove(path("target.txt"));
        fs::create_directory(backup);
        write_bytes(path("datl.bin"), input);
        const fs::path file = c.through_a_symbolic_link ? path("target.txt") : path("dat.txt");
        write_bytes(file, EARLIER_TEXT);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::create_hard_link(file, backup / "dat.txt");
        if (c.through_a_symbolic_link) {
            fs::create_symlink("target.txt", path("dat.txt"));
        }
        const RunResult r = run_with(c.environment, c.file_size_limit);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_TRUE(same_text(c.output, read_bytes(path("dat.txt")))) << c.name;
        if (c.through_a_symbolic_link) {
            EXPECT_TRUE(same_text(c.output, read_bytes(backup / "dat.txt"))) << c.name << ": written in place";
            continue;
        }
        EXPECT_TRUE(same_text(EARLIER_TEXT, read_bytes(backup / "dat.txt"))) << c.name;
        EXPECT_EQ(fs::hard_link_count(path("dat.txt")), 1u) << c.name;
        EXPECT_EQ(fs::hard_link_count(backup / "dat.txt"), 1u) << c.name;
        EXPECT_EQ(fs::status(path("dat.txt")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << c.name;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"backup", "dat.txt", "datl.bin"})) << c.name << ": nothing left over";
    }
}

// Allocations that fail where no process limit can aim: the reader's block
// (all memory is taken before anything is opened); and, where nothing else
// allocates any more (lines are made without memory), something thrown
// while the run works, which only main's last resort catches.
struct AllocationFault {
    const char* name;
    std::size_t size; // of the allocation that fails; 0: the open of datl.bin throws instead
    const char* throws;
    bool input_exists;
    std::string message; // in English
    bool japanese = false; // the user's language is Japanese: the line in Shift_JIS
};

void PrintTo(const AllocationFault& f, std::ostream* os)
{
    *os << f.name;
}

class AllocationFaults : public PlantedFaults, public testing::WithParamInterface<AllocationFault> {};

TEST_P(AllocationFaults, EndTheRunWithTheirOwnLineAndStatus1)
{
    const AllocationFault& fault = GetParam();
    if (fault.input_exists) {
        write_bytes(path("datl.bin"), sample_bytes(10));
    }
    write_bytes(path("dat.txt"), EARLIER_TEXT);
    std::vector<std::string> environment =
        fault.size != 0 ? std::vector<std::string>{"DATL2TXT_FAIL_ALLOC_SIZE=" + std::to_string(fault.size),
                                                   std::string("DATL2TXT_FAIL_ALLOC_THROWS=") + fault.throws}
                        : std::vector<std::string>{std::string("DATL2TXT_THROW_AT_OPEN=") + fault.throws};
    if (fault.japanese) {
        environment.push_back("LANG=ja_JP.UTF-8");
    }
    const RunResult r = run_with(environment);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, fault.japanese ? japanese_line(fault.message, "", "shift_jis") : error_line(fault.message));
    EXPECT_EQ(read_bytes(path("dat.txt")), EARLIER_TEXT);
}

INSTANTIATE_TEST_SUITE_P(
    Basic, AllocationFaults,
    testing::Values(AllocationFault{"ReaderBlock", 64 * 1024, "bad_alloc", true,
                                    "not enough memory to convert datl.bin; dat.txt was left as it is"},
                    AllocationFault{"BadAllocThrownWhileItWorks", 0, "bad_alloc", true,
                                    "not enough memory; the run was stopped"},
                    AllocationFault{"SomethingElseThrown", 0, "other", true, "internal error; the run was stopped"},
                    AllocationFault{"BadAllocThrownForAJapaneseUser", 0, "bad_alloc", true,
                                    "not enough memory; the run was stopped", true},
                    AllocationFault{"ReaderBlockForAJapaneseUser", 64 * 1024, "bad_alloc", true,
                                    "not enough memory to convert datl.bin; dat.txt was left as it is", true}),
    [](const testing::TestParamInfo<AllocationFault>& p) { return p.param.name; });

#endif

#endif

} // namespace
