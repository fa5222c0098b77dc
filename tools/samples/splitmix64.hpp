// splitmix64: a small, fast pseudo-random generator whose output is the same
// on every platform, for reproducible sample files and test inputs.
#pragma once

#include <cstdint>

// Advances `state` and returns the next 64 random bits.
inline std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}
