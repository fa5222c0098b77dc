#include "convert/sample_reader.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Everything the reader hands out, as bytes, up to its first empty span.
std::string read_all(SampleReader& reader)
{
    std::string bytes;
    for (SampleSpan span = next_samples(reader); span.count > 0; span = next_samples(reader)) {
        bytes.append(reinterpret_cast<const char*>(span.bytes), SAMPLE_BYTES * span.count);
    }
    return bytes;
}

} // namespace

TEST(SampleReader, HandsOutEveryWholeSampleOfAFile)
{
    test_support::ScratchFolder folder;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7},
                                   READ_BLOCK_BYTES, 2 * READ_BLOCK_BYTES + 1}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 7 + i / 256);
        }
        test_support::write_bytes(folder / "datl.bin", bytes);
        SystemFile file{};
        ASSERT_EQ(open_for_reading((folder / "datl.bin").string().c_str(), file), 0);
        SampleReader reader = make_sample_reader(file);
        EXPECT_TRUE(read_all(reader) == bytes.substr(0, size / 2 * 2)) << size;
        EXPECT_EQ(read_error(reader), 0) << size;
        EXPECT_EQ(lone_byte_left(reader), size % 2 == 1) << size;
        EXPECT_EQ(next_samples(reader).count, 0u) << "the end stays the end";
        close_file(file);
    }
}

TEST(SampleReader, ReportsAFailedRead)
{
    test_support::ScratchFolder folder;
    SystemFile write_only{};
    ASSERT_EQ(test_support::open_output_as_a_run_does(folder / "datl.bin", write_only), OutputOutcome::opened);
    SampleReader reader = make_sample_reader(write_only);
    EXPECT_EQ(next_samples(reader).count, 0u);
    EXPECT_NE(read_error(reader), 0);
    EXPECT_FALSE(lone_byte_left(reader));
    close_file(write_only);
}

#if !defined(_WIN32)

// A test that reads a pipe blocks for good if the reader asks for more than
// was written: this ends the test process after PATIENCE_SECONDS instead, so
// that such a fault fails fast.
class TimeLimit {
public:
    explicit TimeLimit(unsigned seconds) { alarm(seconds); }
    ~TimeLimit() { alarm(0); }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
};

// A pipe hands over whatever has arrived, odd counts included: a byte left
// from one read must pair with the first byte of the next.
TEST(SampleReader, CarriesALoneByteToTheNextRead)
{
    const TimeLimit limit(test_support::PATIENCE_SECONDS);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    SystemFile file{ends[0], false};
    SampleReader reader = make_sample_reader(file);
    const auto feed = [&](const std::string& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    const auto next = [&] {
        const SampleSpan span = next_samples(reader);
        return std::string(reinterpret_cast<const char*>(span.bytes), SAMPLE_BYTES * span.count);
    };
    feed("abc");
    EXPECT_EQ(next(), "ab");
    feed("d");
    feed("efg");
    EXPECT_EQ(next(), "cdef");
    feed("h");
    EXPECT_EQ(next(), "gh");
    feed("i");
    close(ends[1]);
    EXPECT_EQ(next(), "");
    EXPECT_TRUE(lone_byte_left(reader));
    EXPECT_EQ(read_error(reader), 0);
    close(ends[0]);
}

// A short odd read, then a read that could fill the whole block: the carried
// byte takes the block's first place, so the read must ask for one byte
// less (a block overrun otherwise, which the sanitizer build sees).
TEST(SampleReader, FullReadAfterACarriedByteStaysInTheBlock)
{
    const TimeLimit limit(test_support::PATIENCE_SECONDS);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Room for more than a block, so that a read may take a whole block.
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 4 * static_cast<int>(READ_BLOCK_BYTES)),
              static_cast<int>(READ_BLOCK_BYTES) + 2);
    SystemFile file{ends[0], false};
    SampleReader reader = make_sample_reader(file);
    std::string bytes(READ_BLOCK_BYTES + 4, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 11 + i / 256);
    }
    ASSERT_EQ(write(ends[1], bytes.data(), 3), 3);
    std::string got;
    SampleSpan span = next_samples(reader);
    got.append(reinterpret_cast<const char*>(span.bytes), SAMPLE_BYTES * span.count);
    EXPECT_EQ(got, bytes.substr(0, 2));
    const std::size_t rest = bytes.size() - 3;
    ASSERT_EQ(write(ends[1], bytes.data() + 3, rest), static_cast<ssize_t>(rest));
    close(ends[1]);
    span = next_samples(reader);
    EXPECT_EQ(span.count, READ_BLOCK_BYTES / SAMPLE_BYTES) << "a whole block: the carried byte and one less read";
    got.append(reinterpret_cast<const char*>(span.bytes), SAMPLE_BYTES * span.count);
    got += read_all(reader);
    EXPECT_TRUE(test_support::same_text(bytes, got));
    EXPECT_FALSE(lone_byte_left(reader));
    close(ends[0]);
}

#endif
