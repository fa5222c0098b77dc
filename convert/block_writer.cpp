/*
 * Both ways of writing drain the buffer from its front, and the running total of bytes written
 * decides where the next block ends.
 */
#include "convert/block_writer.hpp"

#include "convert/last_error.hpp"

#include <cerrno>
#include <cstring>

namespace {

// Hands the first `count` gathered bytes to the file and keeps the rest.
int write_front(BlockWriter& writer, std::size_t count)
{
    errno = 0;
    if (std::fwrite(writer.bytes, 1, count, writer.file) != count) {
        return last_error();
    }
    // The two ranges may overlap, which memcpy does not allow.
    std::memmove(writer.bytes, writer.bytes + count, writer.used - count);
    writer.used -= count;
    writer.written += count;
    return 0;
}

} // namespace

int write_whole_blocks(BlockWriter& writer)
{
    for (;;) {
        // After an early flush at 100 bytes this gives 262044, so later writes start on a boundary
        // again.
        const std::size_t to_boundary = WRITE_BLOCK_BYTES - writer.written % WRITE_BLOCK_BYTES;
        if (writer.used < to_boundary) {
            return 0;
        }
        if (const int error = write_front(writer, to_boundary)) {
            return error;
        }
    }
}

int write_everything(BlockWriter& writer)
{
    return write_front(writer, writer.used);
}
