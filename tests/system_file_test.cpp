// The files as the system holds them: a cut keeps exactly the bytes before
// it; a cut that the system refuses is reported, never taken for done, so
// that a run can say that its last line may be incomplete.

#include "platform/system_file.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using namespace test_support;

const std::string TORN_TEXT = "50\r\n48\r\n50";
constexpr std::uint64_t WHOLE_LINES = 8;

TEST(SystemFile, CutKeepsExactlyTheBytesBeforeIt)
{
    const ScratchFolder folder;
    const fs::path output = folder.path() / "dat.txt";
    SystemFile text{};
    ASSERT_EQ(open_output_as_a_run_does(output, text), OutputOutcome::opened);
    std::size_t written = 0;
    ASSERT_EQ(write_all(text, TORN_TEXT.data(), TORN_TEXT.size(), written), 0);
    EXPECT_EQ(cut_to(text, WHOLE_LINES), 0);
    EXPECT_EQ(close_file(text), 0);
    EXPECT_EQ(read_bytes(output), TORN_TEXT.substr(0, WHOLE_LINES));
}

TEST(SystemFile, CutThatTheSystemRefusesIsReported)
{
    const ScratchFolder folder;
    const fs::path output = folder.path() / "dat.txt";
    write_bytes(output, TORN_TEXT);

    // A handle that may only read: refused on every system.
    SystemFile reading{};
    ASSERT_EQ(open_for_reading(output.string().c_str(), reading), 0);
    EXPECT_NE(cut_to(reading, WHOLE_LINES), 0) << "cut through a handle open for reading";
    EXPECT_EQ(close_file(reading), 0);
    EXPECT_EQ(read_bytes(output), TORN_TEXT);

#if defined(_WIN32)
    // The run's own handle, while another program has the file mapped into
    // its memory: Windows will not cut a mapped file.
    SystemFile text{};
    ASSERT_EQ(open_output_as_a_run_does(output, text), OutputOutcome::opened);
    std::size_t written = 0;
    ASSERT_EQ(write_all(text, TORN_TEXT.data(), TORN_TEXT.size(), written), 0);
    const HANDLE other = CreateFileA(output.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const HANDLE mapping = CreateFileMappingA(other, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    void* const view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(cut_to(text, WHOLE_LINES), 0) << "cut of a file another program has mapped";
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(other);
    EXPECT_EQ(close_file(text), 0);
    EXPECT_EQ(read_bytes(output), TORN_TEXT);
#endif
}

} // namespace
