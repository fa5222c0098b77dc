// How a run ends, as a pure rule: what is done to dat.txt after the step
// that ended the run, where the last line goes, and what it says. Every
// decision here is a function of what the run had done (RunState), the
// step that ended it and whether a stop came; nothing here touches a file
// or a stream, so the rule can be read, and tested, as a table.
#pragma once

#include "convert/messages.hpp"
#include "platform/system_file.hpp"

#include <cerrno>
#include <cstdint>
#include <string_view>

// How far a run got; each stage holds the ones before it.
enum class Stage {
    started,        // nothing opened
    input_opened,   // datl.bin is open
    output_opened,  // dat.txt is open and held, not yet changed
    output_emptied, // dat.txt holds this run's text alone
    converted,      // every sample's line reached dat.txt
};

// What a failed step was doing: the torn-line rules care whether it wrote
// to dat.txt, the line after it whether it was dat.txt's close (after which
// the system did not confirm that dat.txt keeps what it took).
enum class FailureKind { writing_output, closing_output, other };

// Why a step failed: its message, and what fills the message's
// placeholder: the failure (system_error.hpp) whose words are its
// "<reason>", or else the file it names.
struct Failure {
    Message message;
    FailureKind kind = FailureKind::other;
    int error = 0;
    std::string_view file = {};
};

enum class Ending { ok, failed, stopped };

// How a step of the run ended. EINTR from the system is only ever a stop.
struct StepResult {
    Ending ending = Ending::ok;
    Failure failure = {};
};

inline constexpr StepResult OK = {};
inline constexpr StepResult STOPPED = {Ending::stopped};

inline StepResult failed(const Failure& failure)
{
    return {Ending::failed, failure};
}

// The step that came back with `error` from the system (0: none), failing
// as `failure` says. EINTR is only ever a request to stop (system_file.hpp).
inline StepResult step_of(int error, Failure failure)
{
    if (error == 0) {
        return OK;
    }
    if (error == EINTR) {
        return STOPPED;
    }
    failure.error = error;
    return failed(failure);
}

// What the run had done when it ended.
struct RunState {
    Stage stage = Stage::started;
    bool output_created = false;           // dat.txt did not exist before this run
    bool output_on_disk = false;           // dat.txt is a file on disk (it can be cut back)
    std::uint64_t written = 0;             // bytes that reached dat.txt
    bool ends_in_part_of_a_line = false;   // what reached dat.txt ends in part of a line
    bool unread_in_pipe = false;           // dat.txt is a pipe holding text its reader has not taken
    std::uint64_t samples_reached = 0;     // samples whose whole line reached dat.txt
    std::uint64_t samples_converted = 0;   // samples in the run, once converted
};

// The step as the run ends on it: a stop that has come replaces a step that
// went well; a failure the run met first keeps its line, which says more
// (the run still ends by the signal). A call that the stop broke is the
// stop already (step_of).
StepResult with_stop(const StepResult& step, bool stop_came);

// Whether the whole lines already made are written out before the files
// close: only after a stop, and only to a file on disk, which never blocks
// (a pipe's reader might never take them).
bool writes_whole_lines_first(const StepResult& step, const RunState& state);

// Whether dat.txt is cut back to its last whole line: a run that did not
// end well and left part of a line in a file on disk.
bool cuts_back(const StepResult& step, const RunState& state);

// Whether the last line tells that dat.txt's last line may be incomplete:
// a file on disk whose cut failed (`cut_failed`); a pipe or FIFO whose stop
// left part of a line in it, or text its reader had not yet taken (a
// reader ended by the same signal keeps only what it took, which may end
// within a line); a pipe or FIFO whose reader left (a write to it failed)
// after any text reached it, since what it took before it left is not
// known.
bool leaves_a_torn_line(const StepResult& step, const RunState& state, bool cut_failed);

// Whether the stop line kept for Windows' console handler (interruption.hpp)
// says, while a write is under way, that dat.txt's last line may be
// incomplete: only for a write (`writes`) to a pipe or FIFO once dat.txt
// was emptied, whose reader may hold part of it when the handler ends the
// run; a file on disk never holds a write for long.
bool keeps_waiting_stop_line(Stage stage, bool output_on_disk, bool writes);

// Where the run's lines go: standard error, or standard output when
// standard error is one of the files; nowhere when both are.
enum class Outlet { standard_error, standard_output, nowhere };
Outlet outlet_of(const StreamsOnFile& on_input, const StreamsOnFile& on_output);

// The run's last line: nothing after a step that ended well; the failure's
// own line after a failure, followed, once dat.txt was emptied, by what
// dat.txt holds (a suffix of messages.hpp) in the interruption lines'
// words; after a stop, what the stop left.
struct LastLine {
    enum class Value { none, reason, file, count };
    bool said = false;
    Message message = {};
    Value value = Value::none;
    std::uint64_t count = 0;      // for Value::count, and for `holds`
    bool torn = false;
    int failure_error = 0;           // for Value::reason
    std::string_view failure_file = {}; // for Value::file
    const Message* holds = nullptr;  // after a failure's own text; none before dat.txt was emptied
};
LastLine last_line_of(const StepResult& step, const RunState& state, bool torn);
