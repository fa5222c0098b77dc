#include "convert/sample_reader.hpp"

#include "codec/sample_codec.hpp"

#include <new>

// One leftover byte at most is carried between blocks.
static_assert(SAMPLE_BYTES == 2);

SampleReader make_sample_reader(SystemFile& file)
{
    // Never zero-filled: only the bytes read are used.
    return {&file, std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[READ_BLOCK_BYTES]), 0, false,
            false, 0, 0};
}

SampleSpan next_samples(SampleReader& reader)
{
    while (!reader.ended) {
        // The lone byte of the last span starts the block; the caller is
        // done with that span now.
        std::size_t carried = 0;
        if (reader.lone_byte) {
            reader.block[0] = reader.block[reader.lone_byte_at];
            carried = 1;
        }
        const std::ptrdiff_t got =
            read_some(*reader.file, reader.block.get() + carried, READ_BLOCK_BYTES - carried, reader.error);
        if (got <= 0) {
            reader.ended = true;
            break;
        }
        reader.bytes_read += static_cast<std::uint64_t>(got);
        const std::size_t available = carried + static_cast<std::size_t>(got);
        const std::size_t count = available / SAMPLE_BYTES;
        reader.lone_byte = available % SAMPLE_BYTES != 0;
        reader.lone_byte_at = available - 1;
        if (count > 0) {
            return {reader.block.get(), count};
        }
    }
    return {reader.block.get(), 0};
}

int read_error(const SampleReader& reader)
{
    return reader.error;
}

bool lone_byte_left(const SampleReader& reader)
{
    return reader.ended && reader.error == 0 && reader.lone_byte;
}

std::uint64_t bytes_read(const SampleReader& reader)
{
    return reader.bytes_read;
}
