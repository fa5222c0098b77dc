// How a run ends, as the rule decides it from what the run had done, the
// step that ended it and a stop: a table per decision. The end-to-end stop
// and planted-fault tests show the same endings through the program.

#include "convert/run_ending.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

const StepResult OK_STEP = {};
const StepResult STOP = {Ending::stopped};
const StepResult WRITE_FAILURE = {Ending::failed, {WRITE_FAILED, FailureKind::writing_output, EPIPE}};
const StepResult READ_FAILURE = {Ending::failed, {READ_FAILED, FailureKind::other, EIO}};
const StepResult IN_USE = {Ending::failed, {OUTPUT_IN_USE}};
const StepResult CONSOLE_INTO_FILE = {Ending::failed, {STDOUT_IS_FILE, FailureKind::other, 0, "dat.txt"}};

// A run that got as far as `stage`, its output a file on disk or not,
// ending in part of a line or not, with 7 samples' lines whole in dat.txt
// of 9 converted.
RunState state(Stage stage, bool on_disk, bool part_of_a_line = false, bool created = false,
               std::uint64_t written = 100)
{
    return {stage, created, on_disk, written, part_of_a_line, false, 7, 9};
}

// The same with text in the pipe that its reader has not taken.
RunState unread(RunState state)
{
    state.unread_in_pipe = true;
    return state;
}

// A stop replaces a step that went well; a failure met before the stop
// keeps its line (a full disk says so, not "interrupted").
TEST(RunEnding, AStopReplacesOnlyAStepThatWentWell)
{
    const struct {
        const char* name;
        StepResult step;
        bool stop_came;
        Ending ending;
        std::string message; // English template, for a failure
    } cases[] = {
        {"went well, then a stop", OK_STEP, true, Ending::stopped, ""},
        {"went well", OK_STEP, false, Ending::ok, ""},
        {"a full disk, then a stop", WRITE_FAILURE, true, Ending::failed, std::string(WRITE_FAILED.english)},
        {"in use, then a stop", IN_USE, true, Ending::failed, std::string(OUTPUT_IN_USE.english)},
        {"a failure alone", WRITE_FAILURE, false, Ending::failed, std::string(WRITE_FAILED.english)},
        {"stopped already", STOP, true, Ending::stopped, ""},
    };
    for (const auto& c : cases) {
        const StepResult step = with_stop(c.step, c.stop_came);
        EXPECT_EQ(step.ending, c.ending) << c.name;
        if (c.ending == Ending::failed) {
            EXPECT_EQ(std::string(step.failure.message.english), c.message) << c.name;
        }
    }
}

// A call the stop broke (EINTR) is the stop itself, never the step's
// failure: a write to a pipe that a stop broke is not a reader that left,
// so a pipe holding only whole lines that its reader took is not torn.
TEST(RunEnding, ACallThatAStopBrokeIsTheStopNotAFailure)
{
    const Failure writing = {WRITE_FAILED, FailureKind::writing_output};
    const struct {
        const char* name;
        int error;
        Ending ending;
        int failure_error;
        bool torn_on_a_pipe_of_whole_lines;
    } cases[] = {
        {"went well", 0, Ending::ok, 0, false},
        {"broken by a stop", EINTR, Ending::stopped, 0, false},
        {"its reader left", EPIPE, Ending::failed, EPIPE, true},
        {"another write failure", EIO, Ending::failed, EIO, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StepResult step = step_of(c.error, writing);
        EXPECT_EQ(step.ending, c.ending);
        EXPECT_EQ(step.failure.error, c.failure_error);
        EXPECT_EQ(leaves_a_torn_line(step, state(Stage::output_emptied, false), false),
                  c.torn_on_a_pipe_of_whole_lines);
    }
}

// What is done to dat.txt before the files close.
TEST(RunEnding, WholeLinesGoToAFileOnDiskAndATornLineIsCutFromIt)
{
    const struct {
        const char* name;
        StepResult step;
        RunState state;
        bool writes_whole_lines_first;
        bool cuts_back;
    } cases[] = {
        {"stopped, file on disk", STOP, state(Stage::output_emptied, true, true), true, true},
        {"stopped, whole lines only", STOP, state(Stage::output_emptied, true, false), true, false},
        {"stopped, pipe", STOP, state(Stage::output_emptied, false, true), false, false},
        {"stopped before emptying", STOP, state(Stage::output_opened, true, true), false, false},
        {"write failed, file on disk", WRITE_FAILURE, state(Stage::output_emptied, true, true), false, true},
        {"read failed, file on disk", READ_FAILURE, state(Stage::output_emptied, true, false), false, false},
        {"went well", OK_STEP, state(Stage::converted, true, false), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writes_whole_lines_first(c.step, c.state), c.writes_whole_lines_first) << c.name;
        EXPECT_EQ(cuts_back(c.step, c.state), c.cuts_back) << c.name;
    }
}

TEST(RunEnding, ATornLineIsOwnedUpToWhereItMayBe)
{
    const struct {
        const char* name;
        StepResult step;
        RunState state;
        bool cut_failed;
        bool torn;
    } cases[] = {
        {"file on disk, cut", STOP, state(Stage::output_emptied, true, true), false, false},
        {"file on disk, cut failed", WRITE_FAILURE, state(Stage::output_emptied, true, true), true, true},
        {"pipe, stop left part of a line", STOP, state(Stage::output_emptied, false, true), false, true},
        {"pipe, stop between lines", STOP, state(Stage::output_emptied, false, false), false, false},
        {"pipe, stop with text its reader has not taken", STOP, unread(state(Stage::output_emptied, false)), false,
         true},
        {"pipe, failure with text its reader has not taken", READ_FAILURE,
         unread(state(Stage::output_emptied, false)), false, false},
        {"pipe whose reader left after text", WRITE_FAILURE, state(Stage::output_emptied, false), false, true},
        {"pipe whose reader left before any text", WRITE_FAILURE,
         state(Stage::output_emptied, false, false, false, 0), false, false},
        {"pipe, read failed after whole lines", READ_FAILURE, state(Stage::output_emptied, false), false, false},
        {"nothing emptied yet", STOP, state(Stage::output_opened, false, true), false, false},
        {"went well", OK_STEP, state(Stage::converted, false, true), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leaves_a_torn_line(c.step, c.state, c.cut_failed), c.torn) << c.name;
    }
}

// The run's lines go to standard error unless it is one of the files.
TEST(RunEnding, LinesGoWhereNeitherFileIs)
{
    constexpr StreamPlace ON = StreamPlace::on_the_file;
    constexpr StreamPlace OFF = StreamPlace::elsewhere;
    constexpr StreamPlace UNKNOWN = StreamPlace::unknown;
    const struct {
        const char* name;
        StreamsOnFile on_input;
        StreamsOnFile on_output;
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

// The one last line: what a failure says, or what a stop left.
TEST(RunEnding, TheLastLineSaysTheFailureOrWhatTheStopLeft)
{
    using Value = LastLine::Value;
    const struct {
        const char* name;
        StepResult step;
        RunState state;
        bool torn;
        bool said;
        std::string message; // English template
        Value value;
        std::uint64_t count;
    } cases[] = {
        {"went well", OK_STEP, state(Stage::converted, true), false, false, "", Value::none, 0},
        {"failure with a reason", WRITE_FAILURE, state(Stage::output_emptied, true), true, true,
         std::string(WRITE_FAILED.english), Value::reason, 0},
        {"failure naming a file", CONSOLE_INTO_FILE, state(Stage::output_opened, true), false, true,
         std::string(STDOUT_IS_FILE.english), Value::file, 0},
        {"failure with neither", IN_USE, state(Stage::input_opened, true), false, true,
         std::string(OUTPUT_IN_USE.english), Value::none, 0},
        {"stopped before dat.txt was opened", STOP, state(Stage::input_opened, true), false, true,
         std::string(INTERRUPTED_BEFORE_OUTPUT.english), Value::none, 0},
        {"stopped with dat.txt just made", STOP, state(Stage::output_opened, true, false, true), false, true,
         std::string(INTERRUPTED_OUTPUT_CREATED.english), Value::none, 0},
        {"stopped with a create that failed", STOP, state(Stage::input_opened, true, false, false), false, true,
         std::string(INTERRUPTED_BEFORE_OUTPUT.english), Value::none, 0},
        {"stopped, file on disk", STOP, state(Stage::output_emptied, true), false, true,
         std::string(INTERRUPTED_FILE_HOLDS.english), Value::count, 7},
        {"stopped, pipe", STOP, state(Stage::output_emptied, false), true, true,
         std::string(INTERRUPTED_STREAM_RECEIVED.english), Value::count, 7},
        {"stopped once converted, file on disk", STOP, state(Stage::converted, true), false, true,
         std::string(INTERRUPTED_FILE_COMPLETE.english), Value::count, 9},
        {"stopped once converted, pipe", STOP, state(Stage::converted, false), false, true,
         std::string(INTERRUPTED_STREAM_COMPLETE.english), Value::count, 9},
    };
    for (const auto& c : cases) {
        const LastLine line = last_line_of(c.step, c.state, c.torn);
        EXPECT_EQ(line.said, c.said) << c.name;
        if (!c.said) {
            continue;
        }
        EXPECT_EQ(std::string(line.message.english), c.message) << c.name;
        EXPECT_EQ(line.value, c.value) << c.name;
        EXPECT_EQ(line.torn, c.torn) << c.name;
        if (c.value == Value::count) {
            EXPECT_EQ(line.count, c.count) << c.name;
        }
    }
    EXPECT_EQ(last_line_of(WRITE_FAILURE, state(Stage::output_emptied, true), false).failure_error, EPIPE);
    EXPECT_EQ(last_line_of(WRITE_FAILURE, state(Stage::output_emptied, true), false).holds, &HOLDS_FIRST_SUFFIX);
    EXPECT_EQ(last_line_of(CONSOLE_INTO_FILE, state(Stage::output_opened, true), false).failure_file, "dat.txt");
}

// A failure once dat.txt was emptied says what dat.txt now holds, in the
// interruption lines' words: a file on disk holds, a pipe received; the
// first samples that reached it, or all once converted; after its close
// failed, that it may not hold them all. Before dat.txt was emptied the
// failure's own line stands alone.
TEST(RunEnding, AFailureAfterDatTxtWasEmptiedSaysWhatItHolds)
{
    const StepResult close_failure = {Ending::failed, {WRITE_FAILED, FailureKind::closing_output, EIO}};
    const StepResult input_close_failure = {Ending::failed, {CLOSE_INPUT_FAILED, FailureKind::other, EIO}};
    const StepResult input_changed = {Ending::failed, {INPUT_CHANGED}};
    const struct {
        const char* name;
        StepResult step;
        RunState state;
        const Message* holds;
        std::uint64_t count;
    } cases[] = {
        {"write failed, file on disk", WRITE_FAILURE, state(Stage::output_emptied, true), &HOLDS_FIRST_SUFFIX, 7},
        {"write failed, pipe", WRITE_FAILURE, state(Stage::output_emptied, false), &RECEIVED_FIRST_SUFFIX, 7},
        {"read failed, file on disk", READ_FAILURE, state(Stage::output_emptied, true), &HOLDS_FIRST_SUFFIX, 7},
        {"read failed, pipe", READ_FAILURE, state(Stage::output_emptied, false), &RECEIVED_FIRST_SUFFIX, 7},
        {"datl.bin changed", input_changed, state(Stage::output_emptied, true), &HOLDS_FIRST_SUFFIX, 7},
        {"datl.bin's close failed, file on disk", input_close_failure, state(Stage::converted, true),
         &HOLDS_ALL_SUFFIX, 9},
        {"datl.bin's close failed, pipe", input_close_failure, state(Stage::converted, false), &RECEIVED_ALL_SUFFIX,
         9},
        {"dat.txt's close failed", close_failure, state(Stage::converted, true), &MAY_NOT_HOLD_ALL_SUFFIX, 9},
        {"dat.txt's close failed, pipe", close_failure, state(Stage::converted, false), &MAY_NOT_HOLD_ALL_SUFFIX, 9},
        {"in use, before emptying", IN_USE, state(Stage::input_opened, true), nullptr, 0},
        {"console into dat.txt, before emptying", CONSOLE_INTO_FILE, state(Stage::output_opened, true), nullptr, 0},
        {"emptying failed", {Ending::failed, {CANNOT_CREATE_OUTPUT, FailureKind::other, EIO}},
         state(Stage::output_opened, true), nullptr, 0},
    };
    for (const auto& c : cases) {
        const LastLine line = last_line_of(c.step, c.state, false);
        EXPECT_TRUE(line.said) << c.name;
        EXPECT_EQ(line.message.english, c.step.failure.message.english) << c.name;
        EXPECT_EQ(line.holds, c.holds) << c.name;
        if (c.holds != nullptr) {
            EXPECT_EQ(line.count, c.count) << c.name;
        }
    }
}

// While a write is under way, the kept stop line owns up to a torn line
// only where the write can be held and its reader hold part of it: a pipe
// or FIFO, once dat.txt was emptied.
TEST(RunEnding, TheStopLineKeptDuringAWriteOwnsUpToATornLineOnlyOnAPipe)
{
    const struct {
        const char* name;
        Stage stage;
        bool on_disk;
        bool writes;
        bool kept_torn;
    } cases[] = {
        {"a pipe, writing", Stage::output_emptied, false, true, true},
        {"a pipe, gathering only", Stage::output_emptied, false, false, false},
        {"a file on disk, writing", Stage::output_emptied, true, true, false},
        {"a pipe not yet emptied", Stage::output_opened, false, true, false},
        {"a pipe, the last lines once converted", Stage::converted, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keeps_waiting_stop_line(c.stage, c.on_disk, c.writes), c.kept_torn) << c.name;
    }
}

} // namespace
