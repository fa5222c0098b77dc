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
#include "platform/zeroed_memory.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int failed(const char* what)
{
    std::fprintf(stderr, "io_alone: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool write_block(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0) {
            return false;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

int main()
{
    struct stat text {};
    if (stat("reference.txt", &text) != 0) {
        return failed("reference.txt");
    }
    const int in = open("datl.bin", O_RDONLY | O_CLOEXEC);
    struct stat samples {};
    if (in < 0 || fstat(in, &samples) != 0) {
        return failed("datl.bin");
    }
    const int out = open("io-alone.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        return failed("io-alone.txt");
    }
    const auto text_bytes = static_cast<std::uint64_t>(text.st_size);
    const auto sample_bytes = static_cast<std::uint64_t>(samples.st_size);
    // Memory taken as the converter takes it: pages cost only once touched.
    const std::unique_ptr<unsigned char[]> block(new unsigned char[READ_BLOCK_BYTES]);
    const ZeroedMemory buffer_memory = allocate_zeroed(WRITE_BLOCK_BYTES);
    char* const buffer = reinterpret_cast<char*>(buffer_memory.get());
    if (buffer == nullptr) {
        return failed("memory");
    }
    std::uint64_t read_so_far = 0;
    std::uint64_t written = 0;
    for (;;) {
        const ssize_t got = read(in, block.get(), READ_BLOCK_BYTES);
        if (got < 0) {
            return failed("datl.bin");
        }
        read_so_far += static_cast<std::uint64_t>(got);
        // The text that belongs to the samples read so far, in whole blocks
        // until the end.
        const std::uint64_t due = got == 0 || sample_bytes == 0 ? text_bytes : text_bytes * read_so_far / sample_bytes;
        while (written < due && (due - written >= WRITE_BLOCK_BYTES || got == 0)) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, WRITE_BLOCK_BYTES));
            std::memset(buffer, '0' + static_cast<int>(written / WRITE_BLOCK_BYTES % 10), size);
            if (!write_block(out, buffer, size)) {
                return failed("io-alone.txt");
            }
            written += size;
        }
        if (got == 0) {
            break;
        }
    }
    if (close(in) != 0) {
        return failed("datl.bin");
    }
    if (close(out) != 0) {
        return failed("io-alone.txt");
    }
    return 0;
}
