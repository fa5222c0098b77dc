// Whether datl.bin changed while it was read, as the rule decides it from
// what the system told of the file at its open and at the end of its data.

#include "convert/run_ending.hpp"

#include <gtest/gtest.h>

namespace {

constexpr FileState OPENED = {true, 1000, 1700000000, 500};

FileState with_size(std::uint64_t size)
{
    FileState state = OPENED;
    state.size = size;
    return state;
}

FileState written_at(std::uint64_t seconds, std::uint64_t fraction)
{
    FileState state = OPENED;
    state.written_at_seconds = seconds;
    state.written_at_fraction = fraction;
    return state;
}

TEST(InputChange, AFileThatMovedOnWhileItWasReadHasChanged)
{
    const struct {
        const char* name;
        FileState at_open;
        FileState at_end;
        std::uint64_t bytes_read;
        bool still_named;
        bool changed;
    } cases[] = {
        {"as it was", OPENED, OPENED, 1000, true, false},
        {"grew: more read than it had", OPENED, with_size(1000), 1400, true, true},
        {"grew after the last read", OPENED, with_size(1400), 1000, true, true},
        {"shrank: less read than it had", OPENED, with_size(600), 600, true, true},
        {"cut to nothing at once", OPENED, with_size(0), 0, true, true},
        {"rewritten in place, same size", OPENED, written_at(1700000001, 500), 1000, true, true},
        {"rewritten within the same second", OPENED, written_at(1700000000, 501), 1000, true, true},
        {"replaced under its name", OPENED, OPENED, 1000, false, true},
        {"removed (no name left)", OPENED, OPENED, 1000, false, true},
        {"empty and still empty", {true, 0, 5, 0}, {true, 0, 5, 0}, 0, true, false},
        {"a FIFO has no length", FileState{}, FileState{}, 123456, true, false},
        {"a FIFO replaced is still a stream", FileState{}, FileState{}, 10, false, false},
        {"not told at the end: the bytes read still count", OPENED, FileState{}, 1000, true, false},
        {"not told at the end, more read", OPENED, FileState{}, 1002, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changed_while_read(c.at_open, c.at_end, c.bytes_read, c.still_named), c.changed) << c.name;
    }
}

} // namespace
