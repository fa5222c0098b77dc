#include "platform/zeroed_memory.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr std::uintptr_t HUGE_PAGE_BYTES = 2 * 1024 * 1024;
constexpr std::uintptr_t SMALL_PAGE_BYTES = 4096;

std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t step)
{
    return (value + step - 1) / step * step;
}

// Anonymous pages are zero until written. A block of at least half a huge
// page starts on a huge page boundary (the slack around it is returned at
// once) and is marked for huge pages; a smaller one would have the system
// clear more memory than it uses. The advice is only a hint, so its failure
// changes nothing.
std::byte* map_zeroed(std::size_t bytes, bool huge)
{
    const std::size_t length = huge ? bytes + HUGE_PAGE_BYTES : bytes;
    void* const raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    if (!huge) {
        return static_cast<std::byte*>(raw);
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, HUGE_PAGE_BYTES);
    const std::uintptr_t end = start + length;
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    if (end > aligned + bytes) {
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    }
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<std::byte*>(aligned);
}
#endif

} // namespace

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
    // Whole pages, and for a large block whole huge pages, so that nothing
    // else shares them; a size so large that rounding it up (and the slack
    // for aligning) would overflow cannot be had anyway.
    if (bytes <= std::numeric_limits<std::size_t>::max() - 2 * HUGE_PAGE_BYTES) {
        const bool huge = bytes >= HUGE_PAGE_BYTES / 2;
        const std::size_t rounded =
            static_cast<std::size_t>(round_up(bytes, huge ? HUGE_PAGE_BYTES : SMALL_PAGE_BYTES));
        if (std::byte* const memory = map_zeroed(rounded, huge)) {
            return ZeroedMemory(memory, ZeroedMemoryRelease{rounded, true});
        }
    }
#endif
    // Empty when calloc fails.
    return ZeroedMemory(static_cast<std::byte*>(std::calloc(bytes, 1)), ZeroedMemoryRelease{bytes, false});
}
