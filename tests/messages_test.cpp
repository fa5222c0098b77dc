#include "convert/messages.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// The size of the file behind `stream` as the system sees it, past the
// stream's own buffer.
long long size_on_disk(std::FILE* stream)
{
    struct stat info {};
    return fstat(fileno(stream), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A message is on its way the moment print_message returns, even on a
// stream the C library buffers in full (standard output into a file or a
// pipe, where the line goes when standard error is dat.txt): what follows
// may be a pause for a key, or an end by a signal, which drops a buffer.
TEST(PrintMessage, LineIsOutBeforeItReturnsOnAFullyBufferedStream)
{
    const test_support::ScratchFolder folder;
    std::FILE* const stream = std::fopen((folder.path() / "messages").string().c_str(), "w+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::setvbuf(stream, nullptr, _IOFBF, 1 << 16), 0);
    print_message(stream, "interrupted; dat.txt holds the first 5 samples");
    const std::string expected = "datl2txt: interrupted; dat.txt holds the first 5 samples\n";
    EXPECT_EQ(size_on_disk(stream), static_cast<long long>(expected.size()));
    std::rewind(stream);
    std::string text(expected.size() + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    EXPECT_EQ(text, expected);
    std::fclose(stream);
}

} // namespace
