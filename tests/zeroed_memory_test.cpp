#include "platform/zeroed_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>

// The run asks for its memory before it opens any file and refuses to start
// without it: an allocation that cannot be had must come back empty, never
// throw or abort.
TEST(ZeroedMemory, SizeThatCannotBeHadComesBackEmpty)
{
    for (const std::size_t bytes :
         {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() / 2 + 1}) {
        const ZeroedMemory memory = allocate_zeroed(bytes);
        EXPECT_EQ(memory.get(), nullptr) << bytes;
    }
}

TEST(ZeroedMemory, GivesZeroBytes)
{
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3 << 20}}) {
        const ZeroedMemory memory = allocate_zeroed(bytes);
        ASSERT_NE(memory.get(), nullptr) << bytes;
        EXPECT_TRUE(std::all_of(memory.get(), memory.get() + bytes, [](std::byte b) { return b == std::byte{0}; }))
            << bytes;
    }
}
