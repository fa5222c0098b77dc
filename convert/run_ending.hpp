// How a run ends, as one pure plan: what is done to dat.txt, which lines are said
// and how the process ends, from what the run did, how it ended and when a stop came.
#pragma once

#include "convert/messages.hpp"
#include "platform/system_file.hpp"

#include <cerrno>
#include <cstdio>

// Where the run's lines go: standard error, or standard output when
// standard error is one of the files; nowhere when both are.
enum class Outlet { standard_error, standard_output, nowhere };
Outlet outlet_of(const StreamsOnFile& on_input, const StreamsOnFile& on_output);
std::FILE* stream_of(Outlet outlet);

// What the run has done so far, in plain values; published for a stop from outside.
struct Progress {
    // How far the run got; each stage holds the ones before it.
    enum Stage { started, input_opened, output_opened, output_emptied, converted } stage = started;
    bool output_created = false;           // dat.txt did not exist before this run
    bool output_on_disk = false;           // dat.txt is a file on disk, which can be cut back
    bool writing = false;                  // a write to dat.txt is under way
    bool unread_in_pipe = false;           // dat.txt is a pipe holding text its reader has not taken
    bool arguments_given = false;          // the two warnings: arguments are ignored,
    bool odd_length = false;               // and datl.bin ended in a lone byte
    std::uint64_t written = 0;             // bytes that reached dat.txt
    std::uint64_t whole_lines = 0;         // of them, up to the end of the last whole line
    std::uint64_t samples_reached = 0;     // samples whose whole line reached dat.txt
    std::uint64_t samples_converted = 0;   // samples committed to the writer
    Outlet outlet = Outlet::nowhere;       // where a stop from outside says its line
    Language language = Language::english; // of every line the run says
};

// How a step or the run ended: a failure says `failure`, "<reason>" from `error`, "<file>" `file`.
struct Outcome {
    enum How { ok, stopped, failed } how = ok;
    const Message* failure = nullptr;
    int error = 0;
    std::string_view file = {};
};
inline constexpr Outcome OK = {};
inline constexpr Outcome STOPPED = {Outcome::stopped};
constexpr Outcome failed(const Message& failure, int error = 0, std::string_view file = {})
{
    return {Outcome::failed, &failure, error, file};
}
// A call that gave `error` (0: none); EINTR is only ever a stop (system_file.hpp).
constexpr Outcome outcome_of(int error, const Message& failure)
{
    return error == 0 ? OK : error == EINTR ? STOPPED : failed(failure, error);
}

// Whether datl.bin changed while it was read: it grew, shrank, was rewritten
// (a new time of its last write) or replaced (not `still_named`). One without
// a length (a FIFO) never counts as changed, nor one not described at the end.
bool changed_while_read(const FileState& at_open, const FileState& at_end, std::uint64_t bytes_read,
                        bool still_named);

// When a stop came: before the ending, while the files closed, or from outside (nothing carried out).
enum class Stop { none, before_ending, while_closing, from_outside };

// What cutting dat.txt back and closing each file gave: 0 or the failure.
struct Closes { int cut = 0, input = 0, output = 0; };

// The ending, in the order it is carried out.
struct Plan {
    bool flush = false;              // the whole lines gathered go to dat.txt first
    bool cut = false;                // dat.txt is cut back to its last whole line
    const Message* warnings[2] = {}; // said first, in this order
    const Message* line = nullptr;   // the last line; then `holds`, and TORN_SUFFIX if `torn`
    const Message* holds = nullptr;
    std::uint64_t count = 0;         // the "<count>" of the line or of `holds`
    bool torn = false;
    int error = 0;                   // the line's "<reason>" and "<file>"
    std::string_view file = {};
    int status = 0;
    bool ends_by_signal = false;
};
// Each decision reads only what it needs: the run asks again as results come (run_ending_test.cpp).
Plan plan_ending(const Progress& progress, const Outcome& ended, const Closes& closes, Stop stop);

// The plan's last line as it is said in `language`. Takes no memory.
MessageLine said_line(const Plan& plan, Language language);
