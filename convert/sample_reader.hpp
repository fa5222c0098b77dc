// Whole samples from a sample file, a block at a time. The reader alone
// knows about blocks, a byte left over from one block for the next, the end
// of the data and read errors.
#pragma once

#include "platform/system_file.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t READ_BLOCK_BYTES = 64 * 1024;

// `count` whole samples stored at `bytes` as in the file.
struct SampleSpan {
    const unsigned char* bytes;
    std::size_t count;
};

struct SampleReader {
    SystemFile* file;
    std::unique_ptr<unsigned char[]> block;
    std::size_t lone_byte_at; // where a byte of an unfinished sample waits
    bool lone_byte;
    bool ended;
    int error; // errno of the read that failed, else 0
    std::uint64_t bytes_read;
};

// A reader of `file` (which may be opened after this) at its start; `block`
// is null when the system had no memory for it.
SampleReader make_sample_reader(SystemFile& file);

// The next whole samples in file order, never more than one block's worth;
// valid until the next call. An empty span (count 0) once the data has ended
// or a read has failed; every later call gives an empty span too.
SampleSpan next_samples(SampleReader& reader);

// After an empty span: 0 when the data ended, or the errno of the failed
// read.
int read_error(const SampleReader& reader);

// After an empty span from the end of the data: whether the data held a
// last lone byte (an odd length), which belongs to no sample.
bool lone_byte_left(const SampleReader& reader);

// How many bytes the reads gave in all, a lone last byte included.
std::uint64_t bytes_read(const SampleReader& reader);
