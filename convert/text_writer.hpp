// Text on its way to a file. The caller writes into the free space and
// commits what it wrote; the writer hands the text to the file in whole
// blocks that start at file offsets which are multiples of the block size,
// because file systems take such writes fastest. It also knows where the
// last whole line that reached the file ends, so that a failed run can cut
// a torn line off.
#pragma once

#include "platform/system_file.hpp"
#include "platform/zeroed_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t WRITE_BLOCK_BYTES = 256 * 1024;

// The free space is never smaller than this after make_text_writer and
// after every commit or flush that succeeded.
inline constexpr std::size_t MIN_FREE_BYTES = 64;

struct TextWriter {
    SystemFile* file;
    // Straight from the system, untouched until written.
    ZeroedMemory memory;
    char* bytes;
    std::size_t used;           // committed, not yet handed to the file
    std::uint64_t written;      // bytes that reached the file
    std::uint64_t whole_lines;  // bytes of the file up to the end of its last whole line ('\n')
};

// A writer to `file` (which may be opened after this), with nothing
// gathered; `bytes` is null when the system had no memory for it.
TextWriter make_text_writer(SystemFile& file);

// Where the next bytes go, and how many fit: at least MIN_FREE_BYTES.
std::span<char> free_space(TextWriter& writer);

// Adds the first `count` bytes of the free space (at most its size) to the text and writes
// every whole block gathered so far. Returns 0, or errno when the file
// refused bytes; the bytes it refused stay gathered.
int commit(TextWriter& writer, std::size_t count);

// Whether commit(writer, count) would write to the file: the text gathered
// would then hold a whole block.
bool commit_writes(const TextWriter& writer, std::size_t count);

// Writes everything gathered. Returns 0, or errno as commit does.
int flush(TextWriter& writer);

// Writes the gathered text up to its last line break, keeping a line that
// is not yet whole. Returns 0, or errno as commit does.
int flush_whole_lines(TextWriter& writer);

// How many line breaks the gathered text holds: committed lines that have
// not yet reached the file in full. Looks at the gathered bytes only (at
// most a block).
std::uint64_t gathered_line_breaks(const TextWriter& writer);
