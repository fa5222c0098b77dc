/*
 * Checks the block writer against real files. One test makes thousands of pseudo-random appends
 * and compares the file with a string built alongside; the other makes writes fail by using a
 * read-only stream. The fixture supplies a temporary path and removes the file, while each test
 * opens and closes its own stream.
 */
#include "convert/block_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class BlockWriterFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps runs of the same test at the same time from sharing a file.
        path_ = fs::temp_directory_path() /
                ("datl2txt-block-writer-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error code overload reports a failed removal without throwing.
        fs::remove(path_, ignored);
    }
    std::string contents() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path path_;
};

} // namespace

TEST_F(BlockWriterFile, EveryByteArrivesOnceAndInOrder)
{
    std::FILE* file = std::fopen(path_.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    BlockWriter writer{file};
    std::string expected;
    std::uint32_t state = 5;
    for (int round = 0; round < 4000; ++round) {
        // The fixed seed and wrapping unsigned arithmetic give the same sequence of sizes on every
        // run.
        state = state * 1664525u + 1013904223u;
        // Appends from a few bytes up to all the free space, now and then a
        // write of everything (as before a progress message).
        const std::size_t limit = state % 3 == 0 ? free_bytes(writer) : std::min<std::size_t>(free_bytes(writer), 200);
        const std::size_t size = (state >> 8) % (limit + 1);
        for (std::size_t i = 0; i < size; ++i) {
            // Each letter follows from its position in the whole output, so a lost or repeated
            // piece shows unless its length is a multiple of 26.
            const char c = static_cast<char>('a' + (expected.size() % 26));
            free_space(writer)[i] = c;
            expected += c;
        }
        writer.used += size;
        ASSERT_EQ(write_whole_blocks(writer), 0);
        ASSERT_GE(free_bytes(writer), WRITE_SLACK_BYTES);
        // After write_everything has stopped inside a block, the distance to the next boundary is
        // shorter than a full block.
        ASSERT_LT(writer.used, WRITE_BLOCK_BYTES - writer.written % WRITE_BLOCK_BYTES)
            << "everything up to the next block boundary was written";
        if (state % 97 == 0) {
            ASSERT_EQ(write_everything(writer), 0);
            ASSERT_EQ(writer.used, 0u);
        }
    }
    ASSERT_EQ(write_everything(writer), 0);
    // Closing flushes what stdio still holds, so it must come before the file is read back.
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(writer.written, expected.size());
    EXPECT_GT(expected.size(), 4 * WRITE_BLOCK_BYTES);
    EXPECT_TRUE(contents() == expected) << "the file differs from what was appended";
}

TEST_F(BlockWriterFile, RefusedWritesReportTheError)
{
    // The file must exist, or opening it for reading would fail.
    std::ofstream(path_) << "x";
    std::FILE* file = std::fopen(path_.string().c_str(), "rb"); // opened for reading only
    ASSERT_NE(file, nullptr);
    BlockWriter writer{file};
    writer.used = 10;
    EXPECT_NE(write_everything(writer), 0);
    EXPECT_EQ(writer.used, 10u) << "nothing is dropped on failure";
    writer.used = WRITE_BLOCK_BYTES;
    EXPECT_NE(write_whole_blocks(writer), 0);
    std::fclose(file);
}
