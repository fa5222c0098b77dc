#include "convert/text_writer.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Room for a whole block and then at least MIN_FREE_BYTES: committing never
// leaves a whole block unwritten, so at most a block less one byte stays
// gathered.
constexpr std::size_t BUFFER_BYTES = WRITE_BLOCK_BYTES + MIN_FREE_BYTES;

// How many of the first `count` gathered bytes end with the last line break
// among them (0 when there is none). A line is short, so this looks at a
// few bytes only.
std::size_t whole_line_bytes(const TextWriter& writer, std::size_t count)
{
    const char* const begin = writer.bytes;
    return static_cast<std::size_t>(
        std::find(std::make_reverse_iterator(begin + count), std::make_reverse_iterator(begin), '\n').base() -
        begin);
}

// Hands the first `count` gathered bytes to the file and keeps the rest,
// noting where the last whole line that arrived ends.
int write_front(TextWriter& writer, std::size_t count)
{
    std::size_t arrived = 0;
    const int error = write_all(*writer.file, writer.bytes, count, arrived);
    if (const std::size_t whole = whole_line_bytes(writer, arrived); whole != 0) {
        writer.whole_lines = writer.written + whole;
    }
    std::memmove(writer.bytes, writer.bytes + arrived, writer.used - arrived);
    writer.used -= arrived;
    writer.written += arrived;
    return error;
}

// The bytes from the file's end to the next block boundary.
std::size_t to_block_boundary(const TextWriter& writer)
{
    return WRITE_BLOCK_BYTES - writer.written % WRITE_BLOCK_BYTES;
}

} // namespace

TextWriter make_text_writer(SystemFile& file)
{
    ZeroedMemory memory = allocate_zeroed(BUFFER_BYTES);
    char* const bytes = reinterpret_cast<char*>(memory.get());
    return {&file, std::move(memory), bytes, 0, 0, 0};
}

std::span<char> free_space(TextWriter& writer)
{
    return {writer.bytes + writer.used, BUFFER_BYTES - writer.used};
}

bool commit_writes(const TextWriter& writer, std::size_t count)
{
    return writer.used + count >= to_block_boundary(writer);
}

int commit(TextWriter& writer, std::size_t count)
{
    writer.used += count;
    while (commit_writes(writer, 0)) {
        if (const int error = write_front(writer, to_block_boundary(writer))) {
            return error;
        }
    }
    return 0;
}

int flush(TextWriter& writer)
{
    return write_front(writer, writer.used);
}

int flush_whole_lines(TextWriter& writer)
{
    return write_front(writer, whole_line_bytes(writer, writer.used));
}

std::uint64_t gathered_line_breaks(const TextWriter& writer)
{
    return static_cast<std::uint64_t>(std::count(writer.bytes, writer.bytes + writer.used, '\n'));
}
