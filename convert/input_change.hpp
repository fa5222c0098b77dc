// Whether datl.bin changed while the run read it, as a pure rule over what
// the system told of it when it was opened and when its data ended.
#pragma once

#include "platform/system_file.hpp"

#include <cstdint>

// True when datl.bin grew (more bytes read than it had when it was opened,
// or a length that moved on), shrank, was rewritten (a new time of its last
// write) or was replaced (`still_named`: its name no longer names the file
// read). A datl.bin without a length (a FIFO, a device: `at_open` not
// known) never counts as changed, nor does one the system would not
// describe at the end.
bool changed_while_read(const FileState& at_open, const FileState& at_end, std::uint64_t bytes_read,
                        bool still_named);
