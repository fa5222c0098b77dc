// io_alone: the converter's reads and writes without its text, kept only as
// a speed reference for the throughput benchmark: the least CPU time any
// conversion of datl.bin into a text as long as reference.txt can take with
// these system calls.
//
// It reads datl.bin in blocks of READ_BLOCK_BYTES, as the converter does,
// and writes as many bytes as reference.txt holds to io-alone.txt in blocks
// of WRITE_BLOCK_BYTES, the writes spread over the reads in the same
// proportion as the converter's. Each block's bytes are stored once before
// it is written (the least a conversion does with them); nothing else is
// computed. Exit status 0, or 1 with a line on standard error.

#include "convert/sample_reader.hpp"
#include "convert/text_writer.hpp"
#include "platform/system_file.hpp"
#include "platform/zeroed_memory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace {

int failed(const char* what, int error)
{
    std::fprintf(stderr, "io_alone: %s: %s\n", what, std::strerror(error));
    return 1;
}

} // namespace

int main()
{
    struct stat text {};
    struct stat samples {};
    if (stat("reference.txt", &text) != 0) {
        return failed("reference.txt", errno);
    }
    if (stat("datl.bin", &samples) != 0) {
        return failed("datl.bin", errno);
    }
    // Memory taken, and both files opened, held and closed, as the converter
    // does it.
    const std::unique_ptr<unsigned char[]> block(new unsigned char[READ_BLOCK_BYTES]);
    const ZeroedMemory buffer_memory = allocate_zeroed(WRITE_BLOCK_BYTES);
    char* const buffer = reinterpret_cast<char*>(buffer_memory.get());
    if (buffer == nullptr) {
        return failed("memory", ENOMEM);
    }
    SystemFile input{};
    SystemFile output{};
    if (const int error = open_for_reading("datl.bin", input)) {
        return failed("datl.bin", error);
    }
    if (const OutputOpening opening = open_for_writing("io-alone.txt", input, output);
        opening.outcome != OutputOutcome::opened) {
        return failed("io-alone.txt", opening.error);
    }
    if (const int error = empty_file("io-alone.txt", output)) {
        return failed("io-alone.txt", error);
    }
    const auto text_bytes = static_cast<std::uint64_t>(text.st_size);
    const auto sample_bytes = static_cast<std::uint64_t>(samples.st_size);
    std::uint64_t read_so_far = 0;
    std::uint64_t written = 0;
    for (;;) {
        int error = 0;
        const std::ptrdiff_t got = read_some(input, block.get(), READ_BLOCK_BYTES, error);
        if (got < 0) {
            return failed("datl.bin", error);
        }
        read_so_far += static_cast<std::uint64_t>(got);
        // The text that belongs to the samples read so far, in whole blocks
        // until the end.
        const std::uint64_t due = got == 0 || sample_bytes == 0 ? text_bytes : text_bytes * read_so_far / sample_bytes;
        while (written < due && (due - written >= WRITE_BLOCK_BYTES || got == 0)) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, WRITE_BLOCK_BYTES));
            std::memset(buffer, '0' + static_cast<int>(written / WRITE_BLOCK_BYTES % 10), size);
            std::size_t arrived = 0;
            if (const int write_error = write_all(output, buffer, size, arrived)) {
                return failed("io-alone.txt", write_error);
            }
            written += size;
        }
        if (got == 0) {
            break;
        }
    }
    if (const int error = close_file(input)) {
        return failed("datl.bin", error);
    }
    if (const int error = close_file(output)) {
        return failed("io-alone.txt", error);
    }
    return 0;
}
