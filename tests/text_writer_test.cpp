#include "convert/text_writer.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

using test_support::read_bytes;

namespace {

class TextWriterFile : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on an unopened
        // file.
        ASSERT_EQ(test_support::open_output_as_a_run_does(file_name(), file_), OutputOutcome::opened);
    }
    std::string file_name() const { return (folder_ / "text").string(); }

    test_support::ScratchFolder folder_;
    SystemFile file_{};
};

// The text the test writes: lines of a few letters.
char text_byte(std::size_t position)
{
    // Six letters, then a newline. The pattern repeats only after 182 bytes (7 * 26), so most lost
    // or doubled pieces show up as a mismatch.
    return position % 7 == 6 ? '\n' : static_cast<char>('a' + position % 26);
}

} // namespace

TEST_F(TextWriterFile, EveryByteArrivesOnceAndInOrder)
{
    TextWriter writer = make_text_writer(file_);
    std::string expected;
    std::uint64_t state = 5;
    for (int round = 0; round < 1500; ++round) {
        // Commits from none to all of the free space, mostly small; now and
        // then a flush (as before a progress message).
        const std::uint64_t r = next_random(state);
        const std::size_t room = free_space(writer).size();
        ASSERT_GE(room, MIN_FREE_BYTES);
        // The low bits pick the case and higher bits the size: about one round in 16 fills the
        // room, the others commit 0 to 199 bytes.
        const std::size_t size = r % 16 == 0 ? room : static_cast<std::size_t>((r >> 8) % std::min<std::size_t>(room, 200));
        const std::size_t from = expected.size();
        for (std::size_t i = 0; i < size; ++i) {
            expected += text_byte(from + i);
        }
        std::copy(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.end(), free_space(writer).begin());
        // Must be asked before the commit, which changes the state the answer depends on.
        const bool predicted = commit_writes(writer, size);
        const std::uint64_t before = writer.written;
        ASSERT_EQ(commit(writer, size), 0);
        ASSERT_EQ(writer.written != before, predicted) << "commit_writes foretold whether the commit wrote";
        // A flush can leave the file inside a block; the limit is then the rest of that block, not
        // a full one.
        ASSERT_LT(writer.used, WRITE_BLOCK_BYTES - writer.written % WRITE_BLOCK_BYTES)
            << "everything up to the next block boundary was written";
        const auto written = static_cast<std::size_t>(writer.written);
        // With 10 bytes written, the last newline is at 6, giving 7. Zero is handled apart because
        // written - 1 would wrap round and search the whole text.
        ASSERT_EQ(writer.whole_lines, written == 0 ? 0 : expected.rfind('\n', written - 1) + 1);
        if (r % 97 == 0) {
            ASSERT_EQ(flush(writer), 0);
            ASSERT_EQ(writer.used, 0u);
        }
    }
    ASSERT_EQ(flush(writer), 0);
    ASSERT_EQ(close_file(file_), 0);
    EXPECT_EQ(writer.written, expected.size());
    // Guards the test itself: the rounds must have crossed several block boundaries.
    EXPECT_GT(expected.size(), 4 * WRITE_BLOCK_BYTES);
    EXPECT_TRUE(test_support::same_text(expected, read_bytes(file_name())));
}

TEST_F(TextWriterFile, RefusedWritesReportTheErrorAndKeepTheText)
{
    close_file(file_);
    ASSERT_EQ(open_for_reading(file_name().c_str(), file_), 0); // reading only: every write fails
    TextWriter writer = make_text_writer(file_);
    EXPECT_EQ(commit(writer, 10), 0) << "less than a block is only gathered";
    EXPECT_NE(flush(writer), 0);
    EXPECT_EQ(writer.used, 10u) << "nothing is dropped on failure";
    // Taking all the remaining room completes a block, so this commit has to try a write.
    EXPECT_NE(commit(writer, free_space(writer).size()), 0);
    EXPECT_EQ(writer.written, 0u);
    EXPECT_EQ(writer.whole_lines, 0u);
    close_file(file_);
}

// A commit writes exactly when it completes a block: one byte short of the
// boundary it only gathers, at the boundary it writes the block.
TEST_F(TextWriterFile, CommitWritesExactlyWhenABlockIsWhole)
{
    TextWriter writer = make_text_writer(file_);
    EXPECT_FALSE(commit_writes(writer, WRITE_BLOCK_BYTES - 1));
    EXPECT_TRUE(commit_writes(writer, WRITE_BLOCK_BYTES));
    std::fill_n(free_space(writer).begin(), WRITE_BLOCK_BYTES - 1, 'x');
    ASSERT_EQ(commit(writer, WRITE_BLOCK_BYTES - 1), 0);
    EXPECT_EQ(writer.written, 0u);
    EXPECT_TRUE(commit_writes(writer, 1));
    free_space(writer)[0] = '\n';
    ASSERT_EQ(commit(writer, 1), 0);
    EXPECT_EQ(writer.written, WRITE_BLOCK_BYTES);
}

// The gathered text's line breaks are its LFs: where a write to a pipe
// ended between a line's CR and its LF, what is left starts with that LF,
// and every CR of the rest has its LF too; the last line not yet whole
// has neither.
TEST_F(TextWriterFile, GatheredLineBreaksAreItsLineFeeds)
{
    const struct {
        const char* name;
        std::string gathered;
        std::uint64_t line_breaks;
    } cases[] = {
        {"nothing", "", 0},
        {"whole lines", "0\r\n1\r\n", 2},
        {"starts with the LF of a CR already written", "\n2.61287\r\n", 2},
        {"ends within a line", "0\r\n-8.95", 1},
        {"ends between a CR and its LF", "0\r\n1\r", 1},
    };
    for (const auto& c : cases) {
        TextWriter writer = make_text_writer(file_);
        std::copy(c.gathered.begin(), c.gathered.end(), free_space(writer).begin());
        ASSERT_EQ(commit(writer, c.gathered.size()), 0) << c.name;
        ASSERT_EQ(writer.used, c.gathered.size()) << c.name << ": nothing written yet";
        EXPECT_EQ(gathered_line_breaks(writer), c.line_breaks) << c.name;
    }
}
