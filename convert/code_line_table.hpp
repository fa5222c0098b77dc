// Every sample code's line, rendered while the program was built by the
// program's own rendering (render_code_line, run by write_code_line_table)
// and linked in as read-only data: a run renders nothing.
#pragma once

#include "convert/code_line.hpp"

// Indexed by code_index; every slot holds its code's line.
extern const CodeLine CODE_LINE_TABLE[CODE_COUNT];
