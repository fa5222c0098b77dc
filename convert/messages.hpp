// Every line the program can print on standard error (or on standard output
// when standard error is one of its files), each after "datl2txt: ". A line
// is a template: "<file>", "<reason>" and "<count>" stand for what fill()
// puts there, and TORN_SUFFIX may follow a line that reports dat.txt. The
// run builds every line from these and from nothing else, so that the
// documents can be checked against this list.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr std::string_view MESSAGE_PREFIX = "datl2txt: ";

// Before anything is opened.
inline constexpr std::string_view OUTPUT_IS_FILE = "standard output is <file> itself; send it elsewhere";
inline constexpr std::string_view ERROR_IS_FILE = "standard error is <file> itself; send it elsewhere";
inline constexpr std::string_view OUTPUT_MAY_BE_FILE =
    "cannot tell whether standard output is datl.bin or dat.txt; redirect it in cmd, or into a pipe";
inline constexpr std::string_view ERROR_MAY_BE_FILE =
    "cannot tell whether standard error is datl.bin or dat.txt; redirect it in cmd, or into a pipe";
inline constexpr std::string_view NO_MEMORY_FOR_RUN =
    "not enough memory to convert datl.bin; dat.txt was left as it is";
inline constexpr std::string_view CANNOT_OPEN_INPUT = "cannot open datl.bin: <reason>";
inline constexpr std::string_view CANNOT_CREATE_OUTPUT = "cannot create dat.txt: <reason>";
inline constexpr std::string_view SAME_FILE = "datl.bin and dat.txt are the same file; neither was changed";
inline constexpr std::string_view OUTPUT_IN_USE =
    "dat.txt is being written by another run or program; it was left as it is";

// While converting and closing.
inline constexpr std::string_view READ_FAILED = "error reading datl.bin: <reason>";
inline constexpr std::string_view WRITE_FAILED = "error writing dat.txt: <reason>";
inline constexpr std::string_view CLOSE_INPUT_FAILED = "error closing datl.bin: <reason>";
inline constexpr std::string_view ODD_LENGTH = "warning: datl.bin has an odd length; its last byte was ignored";

// A request to stop (Ctrl-C and the like).
inline constexpr std::string_view INTERRUPTED_BEFORE_OUTPUT = "interrupted; dat.txt was left as it is";
// dat.txt did not exist, and the run had just made it when the request came.
inline constexpr std::string_view INTERRUPTED_OUTPUT_CREATED = "interrupted; dat.txt was created empty";
inline constexpr std::string_view INTERRUPTED_FILE_HOLDS = "interrupted; dat.txt holds the first <count> samples";
inline constexpr std::string_view INTERRUPTED_STREAM_RECEIVED =
    "interrupted; dat.txt received the first <count> samples";
// A request to stop that came once every sample was written (while the files
// were being closed): dat.txt is whole.
inline constexpr std::string_view INTERRUPTED_FILE_COMPLETE = "interrupted; dat.txt holds all <count> samples";
inline constexpr std::string_view INTERRUPTED_STREAM_COMPLETE = "interrupted; dat.txt received all <count> samples";

// The last resort, when something unforeseen ends the run.
inline constexpr std::string_view OUT_OF_MEMORY = "not enough memory; the run was stopped";
inline constexpr std::string_view INTERNAL_ERROR = "internal error; the run was stopped";

// Follows WRITE_FAILED or an interruption line when dat.txt may still end
// in a torn line: cutting it back failed, or it is not a file on disk and
// its reader may hold part of a line (a stop that left part of one in the
// pipe, a reader that left after any text reached it).
inline constexpr std::string_view TORN_SUFFIX = "; its last line may be incomplete";

inline constexpr std::string_view EVERY_MESSAGE[] = {
    OUTPUT_IS_FILE, ERROR_IS_FILE, OUTPUT_MAY_BE_FILE, ERROR_MAY_BE_FILE, NO_MEMORY_FOR_RUN, CANNOT_OPEN_INPUT, CANNOT_CREATE_OUTPUT,
    SAME_FILE, OUTPUT_IN_USE, READ_FAILED, WRITE_FAILED, CLOSE_INPUT_FAILED, ODD_LENGTH,
    INTERRUPTED_BEFORE_OUTPUT, INTERRUPTED_OUTPUT_CREATED, INTERRUPTED_FILE_HOLDS, INTERRUPTED_STREAM_RECEIVED, INTERRUPTED_FILE_COMPLETE,
    INTERRUPTED_STREAM_COMPLETE, OUT_OF_MEMORY,
    INTERNAL_ERROR, TORN_SUFFIX,
};

// `message` with its placeholder ("<file>", "<reason>" or "<count>"; at
// most one) replaced by `value`; unchanged when it has none.
std::string fill(std::string_view message, std::string_view value = {});

// The most bytes a message takes, its prefix and line break included; a
// longer line is cut (none of the lines above comes near it).
inline constexpr std::size_t MESSAGE_BYTES = 512;

// MESSAGE_PREFIX, `line` and a line break, as print_message writes them, in
// `bytes`; returns how many. Takes no memory.
std::size_t message_bytes(std::string_view line, char (&bytes)[MESSAGE_BYTES]);

// Writes message_bytes(line) to `stream` in one piece, after what the C
// library holds for it, and is done with it when it returns: a stream that
// takes nothing holds it for a second at most (standard_stream.hpp).
// Takes no memory, so that it can report a lack of it; failures are ignored.
void print_message(std::FILE* stream, std::string_view line);
