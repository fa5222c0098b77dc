// Large zero-filled memory taken straight from the system (the write
// buffer): pages cost nothing until first touched, and nothing is cleared
// by hand.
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
