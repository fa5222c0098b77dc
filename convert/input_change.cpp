#include "convert/input_change.hpp"

bool changed_while_read(const FileState& at_open, const FileState& at_end, std::uint64_t bytes_read,
                        bool still_named)
{
    if (!at_open.known) {
        return false;
    }
    if (!still_named || bytes_read != at_open.size) {
        return true;
    }
    return at_end.known && (at_end.size != at_open.size || at_end.written_at_seconds != at_open.written_at_seconds ||
                            at_end.written_at_fraction != at_open.written_at_fraction);
}
