// Large zero-filled memory taken straight from the system: pages cost
// nothing until first touched. On Linux a block of at least half a huge page
// (the code table) is aligned and marked for transparent huge pages, so that
// where the system offers them it costs one page fault instead of hundreds;
// a smaller block (the write buffer) keeps small pages, since a huge page
// would have the system clear far more than the block uses.
#pragma once

#include <cstddef>
#include <memory>

struct ZeroedMemoryRelease {
    std::size_t bytes = 0;
    bool mapped = false; // from the system's page mapping, else from calloc
    void operator()(std::byte* memory) const;
};
using ZeroedMemory = std::unique_ptr<std::byte[], ZeroedMemoryRelease>;

// `bytes` zero bytes, or an empty pointer when the system has no memory to
// give (a process memory limit, an impossible size). Never throws.
ZeroedMemory allocate_zeroed(std::size_t bytes);
