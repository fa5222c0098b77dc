// Text on its way to a file: gathered in memory and written in whole blocks
// that start at file offsets which are multiples of the block size, because
// file systems take such writes fastest; or written all at once on request.
#pragma once

#include "convert/zeroed_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t WRITE_BLOCK_BYTES = 256 * 1024;
// Room past a block for the writer's last appended bytes.
inline constexpr std::size_t WRITE_SLACK_BYTES = 64;
inline constexpr std::size_t WRITE_BUFFER_BYTES = WRITE_BLOCK_BYTES + WRITE_SLACK_BYTES;

struct BlockWriter {
    std::FILE* file;
    // Straight from the system: one huge page where the system offers them,
    // rather than a page fault for every 4 KiB written.
    ZeroedMemory memory = allocate_zeroed(WRITE_BUFFER_BYTES);
    char* bytes = reinterpret_cast<char*>(memory.get());
    std::size_t used = 0;       // bytes gathered, not yet written
    std::uint64_t written = 0;  // bytes handed to the file so far
};

// Where the next bytes go, and how many fit there. After
// write_whole_blocks, at least WRITE_SLACK_BYTES fit.
inline char* free_space(BlockWriter& writer)
{
    return writer.bytes + writer.used;
}
inline std::size_t free_bytes(const BlockWriter& writer)
{
    return WRITE_BUFFER_BYTES - writer.used;
}

// Writes every whole block gathered, up to the next block boundary of the
// file, and keeps the rest. Returns 0, or errno when the file refused bytes.
int write_whole_blocks(BlockWriter& writer);

// Writes everything gathered. Returns 0, or errno when the file refused bytes.
int write_everything(BlockWriter& writer);
