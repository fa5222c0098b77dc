#include "platform/zeroed_memory.hpp"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>

namespace {
constexpr std::size_t SMALL_PAGE_BYTES = 4096;
} // namespace
#endif

void ZeroedMemoryRelease::operator()(std::byte* memory) const
{
#if defined(__linux__)
    if (mapped) {
        munmap(memory, bytes);
        return;
    }
#endif
    std::free(memory);
}

ZeroedMemory allocate_zeroed(std::size_t bytes)
{
#if defined(__linux__)
    // Whole pages, so that nothing else shares them; anonymous pages are
    // zero until written. A size so large that rounding it up would
    // overflow cannot be had anyway.
    if (bytes <= std::numeric_limits<std::size_t>::max() - SMALL_PAGE_BYTES) {
        const std::size_t rounded = (bytes + SMALL_PAGE_BYTES - 1) / SMALL_PAGE_BYTES * SMALL_PAGE_BYTES;
        void* const memory = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            return ZeroedMemory(static_cast<std::byte*>(memory), ZeroedMemoryRelease{rounded, true});
        }
    }
#endif
    // Empty when calloc fails.
    return ZeroedMemory(static_cast<std::byte*>(std::calloc(bytes, 1)), ZeroedMemoryRelease{bytes, false});
}
