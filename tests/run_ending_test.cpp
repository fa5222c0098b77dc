// How a run ends, as one table: each row is what the run had done, how it
// ended, what cutting and closing gave and when a stop came, and the whole
// plan that follows. The end-to-end stop and planted-fault tests show the
// same endings through the program.

#include "convert/run_ending.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// A run that got as far as `stage`, dat.txt a file on disk or not (a pipe),
// ending in part of a line or not: `written` bytes, with 7 samples' lines
// whole in it of 9 converted.
Progress progress(Progress::Stage stage, bool on_disk, bool part_of_a_line = false, bool created = false,
                  std::uint64_t written = 100)
{
    Progress made;
    made.stage = stage;
    made.output_created = created;
    made.output_on_disk = on_disk;
    made.written = written;
    made.whole_lines = part_of_a_line ? written - 10 : written;
    made.samples_reached = 7;
    made.samples_converted = 9;
    return made;
}

// The same with text in the pipe that its reader has not taken; with a
// write under way; with `count` samples reached; with both warnings due.
Progress unread(Progress made)
{
    made.unread_in_pipe = true;
    return made;
}
Progress writing(Progress made)
{
    made.writing = true;
    return made;
}
Progress reached(Progress made, std::uint64_t count)
{
    made.samples_reached = count;
    return made;
}
Progress warned(Progress made)
{
    made.arguments_given = true;
    made.odd_length = true;
    return made;
}

constexpr auto STARTED = Progress::started;
constexpr auto INPUT_OPENED = Progress::input_opened;
constexpr auto OUTPUT_OPENED = Progress::output_opened;
constexpr auto EMPTIED = Progress::output_emptied;
constexpr auto CONVERTED = Progress::converted;
constexpr bool DISK = true;
constexpr bool PIPE = false;
constexpr bool PART = true;

const Outcome WRITE_FAILURE = failed(WRITE_FAILED, EPIPE);
const Outcome READ_FAILURE = failed(READ_FAILED, EIO);
const Outcome IN_USE = failed(OUTPUT_IN_USE);
const Outcome CONSOLE_INTO_FILE = failed(STDOUT_IS_FILE, 0, "dat.txt");

constexpr Closes CLOSED = {};
constexpr Closes CUT_FAILS = {EIO, 0, 0};
constexpr Closes INPUT_CLOSE_FAILS = {0, EIO, 0};
constexpr Closes OUTPUT_CLOSE_FAILS = {0, 0, EIO};
constexpr Closes BOTH_CLOSES_FAIL = {0, EIO, EIO};

constexpr Stop NO_STOP = Stop::none;
constexpr Stop BEFORE = Stop::before_ending;
constexpr Stop CLOSING = Stop::while_closing;
constexpr Stop OUTSIDE = Stop::from_outside;

// The plan's lines in English, the counts and files filled in, "<reason>"
// left (the error column holds it); the warnings joined by " | ".
std::string filled(std::string text, const Plan& plan)
{
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"<count>", std::to_string(plan.count)},
                                      {"<file>", std::string(plan.file)}}) {
        if (const std::size_t at = text.find(name); at != std::string::npos) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}
std::string said(const Plan& plan)
{
    if (plan.line == nullptr) {
        return "";
    }
    return filled(std::string(plan.line->english) + (plan.holds ? std::string(plan.holds->english) : "") +
                      (plan.torn ? std::string(TORN_SUFFIX.english) : ""),
                  plan);
}
std::string warnings(const Plan& plan)
{
    std::string text;
    for (const Message* warning : plan.warnings) {
        if (warning != nullptr) {
            text += (text.empty() ? "" : " | ") + std::string(warning->english);
        }
    }
    return text;
}
const std::string BOTH_WARNINGS = std::string(ARGUMENTS_IGNORED.english) + " | " + std::string(ODD_LENGTH.english);

// The rules, each a few rows below: a stop replaces a step that went well,
// and a failure keeps its line whenever a stop comes; a call that a stop
// broke (EINTR) is the stop; whole lines go first only to a file on disk
// after a stop, and a torn line is cut off one; a torn line is owned up to
// where it may be; a failure once dat.txt was emptied says what it holds; a
// close that fails replaces only a step that went well, and a stop after the
// closes wins over a step that went well; the warnings come before the last
// line; a stop from outside plans from what the run published, with nothing
// carried out; every stop ends by its signal.
TEST(RunEnding, OnePlanForEveryEnding)
{
    const struct {
        const char* name;
        Progress progress;
        Outcome ended;
        Closes closes;
        Stop stop;
        bool flush;
        bool cut;
        std::string line; // English, "" for none
        int error;
        int status;
        bool ends_by_signal;
        std::string warnings = {};
    } cases[] = {
        // A stop, and a failure with it.
        {"went well, then a stop", progress(CONVERTED, DISK), OK, CLOSED, BEFORE, true, false,
         "interrupted; dat.txt holds all 9 samples", 0, 1, true},
        {"went well", progress(CONVERTED, DISK), OK, CLOSED, NO_STOP, false, false, "", 0, 0, false},
        {"went well, pipe", progress(CONVERTED, PIPE), OK, CLOSED, NO_STOP, false, false, "", 0, 0, false},
        {"went well, ending in part of a line", progress(CONVERTED, PIPE, PART), OK, CLOSED, NO_STOP, false, false,
         "", 0, 0, false},
        {"a full disk, then a stop", progress(EMPTIED, DISK, PART), WRITE_FAILURE, CLOSED, BEFORE, false, true,
         "error writing dat.txt: <reason>; dat.txt holds the first 7 samples", EPIPE, 1, true},
        {"in use, then a stop", progress(INPUT_OPENED, DISK), IN_USE, CLOSED, BEFORE, false, false,
         "dat.txt is in use by another run or program; it was left as it is", 0, 1, true},
        {"a failure alone", progress(EMPTIED, DISK), WRITE_FAILURE, CLOSED, NO_STOP, false, false,
         "error writing dat.txt: <reason>; dat.txt holds the first 7 samples", EPIPE, 1, false},
        {"stopped already; stopped, file on disk", progress(EMPTIED, DISK), STOPPED, CLOSED, BEFORE, true, false,
         "interrupted; dat.txt holds the first 7 samples", 0, 1, true},
        // A call that a stop broke is the stop, never a failure.
        {"a write that went well", progress(EMPTIED, PIPE), outcome_of(0, WRITE_FAILED), CLOSED, NO_STOP, false,
         false, "", 0, 0, false},
        {"a write broken by a stop; pipe, stop between lines", progress(EMPTIED, PIPE),
         outcome_of(EINTR, WRITE_FAILED), CLOSED, BEFORE, false, false,
         "interrupted; dat.txt received the first 7 samples", 0, 1, true},
        {"its reader left; pipe whose reader left after text; write failed, pipe", progress(EMPTIED, PIPE),
         outcome_of(EPIPE, WRITE_FAILED), CLOSED, NO_STOP, false, false,
         "error writing dat.txt: <reason>; dat.txt received the first 7 samples; its last line may be incomplete",
         EPIPE, 1, false},
        {"another write failure", progress(EMPTIED, PIPE), outcome_of(EIO, WRITE_FAILED), CLOSED, NO_STOP, false,
         false,
         "error writing dat.txt: <reason>; dat.txt received the first 7 samples; its last line may be incomplete",
         EIO, 1, false},
        // Whole lines first, a torn line cut, and owned up to where it may be.
        {"stopped, file on disk, ending in part of a line", progress(EMPTIED, DISK, PART), STOPPED, CLOSED, BEFORE,
         true, true, "interrupted; dat.txt holds the first 7 samples", 0, 1, true},
        {"stopped, its cut failed", progress(EMPTIED, DISK, PART), STOPPED, CUT_FAILS, BEFORE, true, true,
         "interrupted; dat.txt holds the first 7 samples; its last line may be incomplete", 0, 1, true},
        {"stopped, pipe, part of a line", progress(EMPTIED, PIPE, PART), STOPPED, CLOSED, BEFORE, false, false,
         "interrupted; dat.txt received the first 7 samples; its last line may be incomplete", 0, 1, true},
        {"stopped before emptying", progress(OUTPUT_OPENED, DISK, PART), STOPPED, CLOSED, BEFORE, false, false,
         "interrupted; dat.txt was left as it is", 0, 1, true},
        {"write failed, file on disk, cut", progress(EMPTIED, DISK, PART), WRITE_FAILURE, CLOSED, NO_STOP, false,
         true, "error writing dat.txt: <reason>; dat.txt holds the first 7 samples", EPIPE, 1, false},
        {"write failed, file on disk, cut failed", progress(EMPTIED, DISK, PART), WRITE_FAILURE, CUT_FAILS,
         NO_STOP, false, true,
         "error writing dat.txt: <reason>; dat.txt holds the first 7 samples; its last line may be incomplete",
         EPIPE, 1, false},
        {"read failed, file on disk", progress(EMPTIED, DISK), READ_FAILURE, CLOSED, NO_STOP, false, false,
         "error reading datl.bin: <reason>; dat.txt holds the first 7 samples", EIO, 1, false},
        {"pipe, stop with text its reader has not taken", unread(progress(EMPTIED, PIPE)), STOPPED, CLOSED, BEFORE,
         false, false, "interrupted; dat.txt received the first 7 samples; its last line may be incomplete", 0, 1,
         true},
        {"pipe, failure with text its reader has not taken", unread(progress(EMPTIED, PIPE)), READ_FAILURE, CLOSED,
         NO_STOP, false, false, "error reading datl.bin: <reason>; dat.txt received the first 7 samples", EIO, 1,
         false},
        {"pipe whose reader left before any text", progress(EMPTIED, PIPE, false, false, 0), WRITE_FAILURE, CLOSED,
         NO_STOP, false, false, "error writing dat.txt: <reason>; dat.txt received the first 7 samples", EPIPE, 1,
         false},
        {"pipe, read failed after whole lines", progress(EMPTIED, PIPE), READ_FAILURE, CLOSED, NO_STOP, false,
         false, "error reading datl.bin: <reason>; dat.txt received the first 7 samples", EIO, 1, false},
        {"nothing emptied yet", progress(OUTPUT_OPENED, PIPE, PART), STOPPED, CLOSED, BEFORE, false, false,
         "interrupted; dat.txt was left as it is", 0, 1, true},
        // The last line: the failure's own, or what the stop left.
        {"failure naming a file", progress(OUTPUT_OPENED, DISK), CONSOLE_INTO_FILE, CLOSED, NO_STOP, false, false,
         "standard output is dat.txt itself; send it elsewhere", 0, 1, false},
        {"failure with neither; in use, before emptying", progress(INPUT_OPENED, DISK), IN_USE, CLOSED, NO_STOP,
         false, false, "dat.txt is in use by another run or program; it was left as it is", 0, 1, false},
        {"nothing opened yet", progress(STARTED, PIPE), failed(NO_MEMORY_FOR_RUN), CLOSED, NO_STOP, false, false,
         "not enough memory to convert datl.bin; dat.txt was left as it is", 0, 1, false},
        {"stopped before dat.txt was opened; with a create that failed", progress(INPUT_OPENED, DISK), STOPPED,
         CLOSED, BEFORE, false, false, "interrupted; dat.txt was left as it is", 0, 1, true},
        {"stopped with dat.txt just made", progress(OUTPUT_OPENED, DISK, false, true), STOPPED, CLOSED, BEFORE,
         false, false, "interrupted; dat.txt was created empty", 0, 1, true},
        {"stopped once converted, file on disk", progress(CONVERTED, DISK), STOPPED, CLOSED, BEFORE, true, false,
         "interrupted; dat.txt holds all 9 samples", 0, 1, true},
        {"stopped once converted, pipe", progress(CONVERTED, PIPE), STOPPED, CLOSED, BEFORE, false, false,
         "interrupted; dat.txt received all 9 samples", 0, 1, true},
        // A failure once dat.txt was emptied says what it holds.
        {"datl.bin changed", progress(EMPTIED, DISK), failed(INPUT_CHANGED), CLOSED, NO_STOP, false, false,
         "datl.bin changed while it was read; dat.txt holds the first 7 samples", 0, 1, false},
        {"emptying failed", progress(OUTPUT_OPENED, DISK), failed(CANNOT_CREATE_OUTPUT, EIO), CLOSED, NO_STOP,
         false, false, "cannot create dat.txt: <reason>", EIO, 1, false},
        // The closes: a failing one replaces only a step that went well.
        {"datl.bin's close failed, file on disk", progress(CONVERTED, DISK), OK, INPUT_CLOSE_FAILS, NO_STOP, false,
         false, "error closing datl.bin: <reason>; dat.txt holds all 9 samples", EIO, 1, false},
        {"datl.bin's close failed, pipe", progress(CONVERTED, PIPE), OK, INPUT_CLOSE_FAILS, NO_STOP, false, false,
         "error closing datl.bin: <reason>; dat.txt received all 9 samples", EIO, 1, false},
        {"dat.txt's close failed", progress(CONVERTED, DISK), OK, OUTPUT_CLOSE_FAILS, NO_STOP, false, false,
         "error writing dat.txt: <reason>; dat.txt may not hold all 9 samples", EIO, 1, false},
        {"dat.txt's close failed, pipe", progress(CONVERTED, PIPE), OK, OUTPUT_CLOSE_FAILS, NO_STOP, false, false,
         "error writing dat.txt: <reason>; dat.txt may not hold all 9 samples", EIO, 1, false},
        {"both closes failed: datl.bin's first", progress(CONVERTED, DISK), OK, BOTH_CLOSES_FAIL, NO_STOP, false,
         false, "error closing datl.bin: <reason>; dat.txt holds all 9 samples", EIO, 1, false},
        {"a stop, then dat.txt's close failed", reached(progress(EMPTIED, DISK), 32768), STOPPED,
         OUTPUT_CLOSE_FAILS, BEFORE, true, false, "interrupted; dat.txt holds the first 32768 samples", 0, 1, true},
        {"went well, a stop, then dat.txt's close failed", progress(CONVERTED, DISK), OK, OUTPUT_CLOSE_FAILS, BEFORE,
         true, false, "interrupted; dat.txt holds all 9 samples", 0, 1, true},
        {"a stop, then datl.bin's close failed", progress(EMPTIED, PIPE), STOPPED, INPUT_CLOSE_FAILS, BEFORE, false,
         false, "interrupted; dat.txt received the first 7 samples", 0, 1, true},
        {"a full disk, then dat.txt's close failed", progress(EMPTIED, DISK, PART), WRITE_FAILURE,
         OUTPUT_CLOSE_FAILS, NO_STOP, false, true,
         "error writing dat.txt: <reason>; dat.txt holds the first 7 samples", EPIPE, 1, false},
        {"a full disk, a stop, then both closes failed", progress(EMPTIED, DISK, PART), WRITE_FAILURE,
         BOTH_CLOSES_FAIL, BEFORE, false, true, "error writing dat.txt: <reason>; dat.txt holds the first 7 samples",
         EPIPE, 1, true},
        // A stop that came while the files closed wins over a step that went
        // well, not over a failure, a close's included.
        {"went well, then a stop while closing", progress(CONVERTED, DISK), OK, CLOSED, CLOSING, false, false,
         "interrupted; dat.txt holds all 9 samples", 0, 1, true},
        {"went well, then a stop while closing, unread pipe", unread(progress(CONVERTED, PIPE)), OK, CLOSED,
         CLOSING, false, false, "interrupted; dat.txt received all 9 samples", 0, 1, true},
        {"dat.txt's close failed, then a stop", progress(CONVERTED, DISK), OK, OUTPUT_CLOSE_FAILS, CLOSING, false,
         false, "error writing dat.txt: <reason>; dat.txt may not hold all 9 samples", EIO, 1, true},
        {"a read failure, then a stop while closing", progress(EMPTIED, DISK), READ_FAILURE, OUTPUT_CLOSE_FAILS,
         CLOSING, false, false, "error reading datl.bin: <reason>; dat.txt holds the first 7 samples", EIO, 1,
         true},
        // The warnings, before the last line.
        {"warnings, then went well", warned(progress(CONVERTED, DISK)), OK, CLOSED, NO_STOP, false, false, "", 0, 0,
         false, BOTH_WARNINGS},
        {"warnings, then a failing close", warned(progress(CONVERTED, DISK)), OK, OUTPUT_CLOSE_FAILS, NO_STOP, false,
         false, "error writing dat.txt: <reason>; dat.txt may not hold all 9 samples", EIO, 1, false,
         BOTH_WARNINGS},
        {"warnings, then a stop while closing", warned(progress(CONVERTED, DISK)), OK, CLOSED, CLOSING, false, false,
         "interrupted; dat.txt holds all 9 samples", 0, 1, true, BOTH_WARNINGS},
        // A stop from outside (Windows' console handler) ends the run as it
        // stands: a write under way to a pipe may have reached its reader in
        // part; a file on disk never holds one for long, but is not cut.
        {"from outside: a pipe, writing", writing(progress(EMPTIED, PIPE)), STOPPED, CLOSED, OUTSIDE, false, false,
         "interrupted; dat.txt received the first 7 samples; its last line may be incomplete", 0, 1, true},
        {"from outside: a pipe, gathering only", progress(EMPTIED, PIPE), STOPPED, CLOSED, OUTSIDE, false, false,
         "interrupted; dat.txt received the first 7 samples", 0, 1, true},
        {"from outside: a file on disk, writing", writing(progress(EMPTIED, DISK)), STOPPED, CLOSED, OUTSIDE, false,
         false, "interrupted; dat.txt holds the first 7 samples", 0, 1, true},
        {"from outside: a file on disk in part of a line", progress(EMPTIED, DISK, PART), STOPPED, CLOSED, OUTSIDE,
         false, false, "interrupted; dat.txt holds the first 7 samples; its last line may be incomplete", 0, 1,
         true},
        {"from outside: a pipe not yet emptied", writing(progress(OUTPUT_OPENED, PIPE)), STOPPED, CLOSED, OUTSIDE,
         false, false, "", 0, 1, true},
        {"from outside: a pipe, the last lines once converted", writing(warned(progress(CONVERTED, PIPE))), STOPPED,
         CLOSED, OUTSIDE, false, false,
         "interrupted; dat.txt received all 9 samples; its last line may be incomplete", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = plan_ending(c.progress, c.ended, c.closes, c.stop);
        EXPECT_EQ(plan.flush, c.flush);
        EXPECT_EQ(plan.cut, c.cut);
        EXPECT_EQ(warnings(plan), c.warnings);
        EXPECT_EQ(said(plan), c.line);
        EXPECT_EQ(plan.error, c.error);
        EXPECT_EQ(plan.status, c.status);
        EXPECT_EQ(plan.ends_by_signal, c.ends_by_signal);
    }
}

// The run's lines go to standard error unless it is one of the files.
TEST(RunEnding, LinesGoWhereNeitherFileIs)
{
    constexpr StreamPlace ON = StreamPlace::on_the_file;
    constexpr StreamPlace OFF = StreamPlace::elsewhere;
    // Not knowing is treated like being on the file: a standard error that may be datl.bin is
    // avoided, and the lines go to standard output.
    constexpr StreamPlace UNKNOWN = StreamPlace::unknown;
    const struct {
        const char* name;
        // Each pair holds standard output first, then standard error: {OFF, ON} means that
        // standard error is the file.
        StreamsOnFile on_input;
        StreamsOnFile on_output;
        // Standard error is taken if it is off both files, whatever standard output is. Otherwise
        // standard output is tried, and if that is a file too, as in {ON, OFF} with {OFF, ON}, the
        // lines go nowhere.
        Outlet outlet;
    } cases[] = {
        {"both free", {OFF, OFF}, {OFF, OFF}, Outlet::standard_error},
        {"standard error is dat.txt", {OFF, OFF}, {OFF, ON}, Outlet::standard_output},
        {"standard error is datl.bin", {OFF, ON}, {OFF, OFF}, Outlet::standard_output},
        {"standard error may be a file", {OFF, UNKNOWN}, {OFF, OFF}, Outlet::standard_output},
        {"both are files", {ON, OFF}, {OFF, ON}, Outlet::nowhere},
        {"standard output is dat.txt", {OFF, OFF}, {ON, OFF}, Outlet::standard_error},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outlet_of(c.on_input, c.on_output), c.outlet) << c.name;
    }
}

} // namespace
