#include "convert/run_conversion.hpp"

#include "convert/code_lines.hpp"
#include "convert/input_change.hpp"
#include "convert/line_break.hpp"
#include "convert/messages.hpp"
#include "convert/run_ending.hpp"
#include "convert/sample_reader.hpp"
#include "convert/text_writer.hpp"
#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/standard_stream.hpp"
#include "platform/system_file.hpp"
#include "platform/working_folder.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// A sample's line is copied as a whole slot, so the writer's free space must
// always hold one, or the run could never make room for the next sample.
static_assert(MIN_FREE_BYTES >= sizeof(CodeLine));
static_assert(LINE_UNITS <= KEPT_LINE_UNITS);

namespace {

// Every step that opens, empties, reads, writes, cuts or closes ends in a
// StepResult (run_ending.hpp), and finish() alone decides what follows from it.

// One run: its files, its memory, and what it has done so far.
struct Run {
    Run(Language in, bool arguments) : language(in), arguments_given(arguments) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Language language; // of every line the run says
    bool arguments_given;  // ignored, and said to be
    SystemFile input{};
    SystemFile output{};
    // How far the run got: the files it opened are closed once, by finish().
    Stage stage = Stage::started;
    bool output_created = false; // dat.txt did not exist before this run
    // The memory, taken before anything is opened.
    SampleReader reader = make_sample_reader(input);
    const LineCopy line_copy = best_line_copy();
    TextWriter writer = make_text_writer(output);
    // Where standard output and error are with respect to each file, found
    // through the run's own handle once it has opened the file.
    std::optional<StreamsOnFile> on_input;
    std::optional<StreamsOnFile> on_output;
    std::uint64_t lines = 0;       // lines committed to the writer, the header's included
    bool odd_length = false;       // datl.bin ended in a lone byte
    FileState input_at_open{};     // datl.bin as it was when it was opened
    std::uint64_t kept_at = 0;     // bytes in dat.txt when the stop line was last kept
};

StepResult convert(Run& run);
int finish(Run& run, const StepResult& ended);

} // namespace

int run_conversion(Language language, bool arguments_given)
{
    Run run(language, arguments_given);
    return finish(run, convert(run));
}

namespace {

StepResult check_memory(Run& run);
StepResult open_input(Run& run);
StepResult refuse_console_into_input(Run& run);
StepResult open_output(Run& run);
StepResult refuse_console_into_output(Run& run);
StepResult empty_output(Run& run);
StepResult show_start(Run& run);
StepResult write_header(Run& run);
StepResult convert_samples(Run& run);
void keep_stop_line_current(Run& run, bool write_waiting = false);

// The steps of a run, in order. Nothing is opened until all the memory is
// there, so that a process short of memory leaves both files as they are.
// Each file is opened once, and right after, the standard streams are
// checked against it, so that no console text is written until neither
// stream is either file; dat.txt is emptied only then.
constexpr StepResult (*STEPS[])(Run&) = {
    check_memory,
    open_input,
    refuse_console_into_input,
    open_output,
    refuse_console_into_output,
    empty_output,
    show_start,
    write_header,
    convert_samples,
};

// Takes the steps until one does not end ok.
StepResult convert(Run& run)
{
    for (const auto step : STEPS) {
        if (const StepResult ended = step(run); ended.ending != Ending::ok) {
            return ended;
        }
    }
    return OK;
}

RunState state_of(const Run& run);
std::FILE* message_stream(const Run& run);
MessageLine said_line(const Run& run, const LastLine& line);

// Ends the run on the step that ended it, as run_ending.hpp rules: dat.txt
// is cut back to its last whole line; both files are closed, datl.bin
// first; the warning and the one last line are said; and the status
// returned, or the process ended as a stop asks. A stop ends the process
// by its signal whenever it comes, so that a loop over folders stops; the
// line says what it left unless the run had already failed on its own
// (that failure says more). A close that fails after a stop or a failure
// leaves their line.
int finish(Run& run, const StepResult& ended)
{
    StepResult step = with_stop(ended, interrupted());
    if (writes_whole_lines_first(step, state_of(run))) {
        flush_whole_lines(run.writer);
    }
    // What reached dat.txt, as it stays: cutting and closing change none of it.
    const RunState state = state_of(run);
    const bool cut_failed = cuts_back(step, state) && cut_to(run.output, run.writer.whole_lines) != 0;
    const bool torn = leaves_a_torn_line(step, state, cut_failed);
    if (run.stage >= Stage::input_opened) {
        if (const int error = close_file(run.input); error != 0 && step.ending == Ending::ok) {
            step = failed({CLOSE_INPUT_FAILED, FailureKind::other, error});
        }
    }
    if (run.stage >= Stage::output_opened) {
        if (const int error = close_file(run.output); error != 0 && step.ending == Ending::ok) {
            step = failed({WRITE_FAILED, FailureKind::closing_output, error});
        }
    }
    std::FILE* const stream = message_stream(run);
    if (stream != nullptr) {
        run.language = readable_language(run.language, stream);
    }
    if (run.arguments_given && stream != nullptr) {
        write_line_within(stream, message_line(ARGUMENTS_IGNORED, run.language).view());
    }
    if (run.odd_length && stream != nullptr) {
        write_line_within(stream, message_line(ODD_LENGTH, run.language).view());
    }
    // A stop that came while the files were closed or the warning was said:
    // dat.txt is whole, and the line says so.
    step = with_stop(step, interrupted());
    if (const LastLine line = last_line_of(step, state, torn);
        line.said && stream != nullptr && take_last_line()) {
        write_line_within(stream, said_line(run, line).view());
    }
    if (interrupted()) {
        end_interrupted_run();
    }
    return step.ending == Ending::ok ? 0 : 1;
}

// The steps, in the order convert() takes them.

StepResult check_memory(Run& run)
{
    return run.reader.block && run.writer.bytes ? OK : failed({NO_MEMORY_FOR_RUN});
}

StepResult open_input(Run& run)
{
    // A datl.bin that is not there: the line says where the run looked.
    const int error = open_for_reading(INPUT_FILE_NAME, run.input);
    if (const StepResult step = step_of(error, {error == ENOENT ? CANNOT_FIND_INPUT : CANNOT_OPEN_INPUT});
        step.ending != Ending::ok) {
        return step;
    }
    run.stage = Stage::input_opened;
    run.input_at_open = state_of_file(run.input);
    run.on_input = standard_streams_on(run.input);
    return OK;
}

// Console text must never land in either file, nor be read back as
// samples: a run whose standard output or error is the file just opened
// (`name`), or may be (a file on disk that the system would not
// identify), goes no further. Its line goes to the other stream, unless
// both are taken (message_stream).
StepResult refuse_console_into(const StreamsOnFile& on_file, const char* name)
{
    const auto taken = [&](StreamPlace place, const Message& is_file, const Message& may_be_file) {
        if (place == StreamPlace::on_the_file) {
            return failed({is_file, FailureKind::other, 0, name});
        }
        return place == StreamPlace::unknown ? failed({may_be_file}) : OK;
    };
    if (const StepResult step = taken(on_file.output, STDOUT_IS_FILE, STDOUT_MAY_BE_FILE); step.ending != Ending::ok) {
        return step;
    }
    return taken(on_file.error, STDERR_IS_FILE, STDERR_MAY_BE_FILE);
}

StepResult refuse_console_into_input(Run& run)
{
    return refuse_console_into(*run.on_input, INPUT_FILE_NAME);
}

StepResult refuse_console_into_output(Run& run)
{
    return refuse_console_into(*run.on_output, OUTPUT_FILE_NAME);
}

StepResult open_output(Run& run)
{
    const OutputOpening opening = open_for_writing(OUTPUT_FILE_NAME, run.input, run.output);
    run.output_created = opening.created;
    switch (opening.outcome) {
    case OutputOutcome::opened:
        run.stage = Stage::output_opened;
        run.on_output = standard_streams_on(run.output);
        return OK;
    case OutputOutcome::same_as_input:
        return failed({SAME_FILE});
    case OutputOutcome::in_use:
        // Held by whoever opened a standard stream on it, too: cmd's
        // "> dat.txt" lets no one else write to it. Say so, then.
        run.on_output = standard_streams_on(OUTPUT_FILE_NAME);
        if (const StepResult step = refuse_console_into_output(run); step.ending != Ending::ok) {
            return step;
        }
        return failed({OUTPUT_IN_USE});
    case OutputOutcome::failed:
        break;
    }
    return step_of(opening.error, {CANNOT_CREATE_OUTPUT});
}

StepResult empty_output(Run& run)
{
    if (const StepResult step = step_of(empty_file(OUTPUT_FILE_NAME, run.output), {CANNOT_CREATE_OUTPUT});
        step.ending != Ending::ok) {
        return step;
    }
    run.stage = Stage::output_emptied;
    keep_stop_line_current(run);
    return OK;
}

StepResult show_start(Run& run)
{
    write_text_within(stdout, console_line(START_MESSAGE, run.language).view(), WAIT_UNTIL_STOPPED);
    return OK;
}

// Has the writer write (`write`: a commit or a flush; `writes`: whether
// it reaches the file), keeping the stop line true meanwhile: Windows'
// console handler may end a run whose write to a pipe waits for good, and
// part of that write may have reached its reader, so until it returns the
// kept line says that the last line may be incomplete.
template <typename Write>
StepResult write_lines(Run& run, bool writes, Write write)
{
    const bool may_wait = STOP_LINE_KEPT && keeps_waiting_stop_line(run.stage, run.output.regular, writes);
    if (may_wait) {
        keep_stop_line_current(run, true);
    }
    const int error = write();
    // Kept anew once text has reached dat.txt since it was last kept.
    if (may_wait || run.writer.written != run.kept_at) {
        keep_stop_line_current(run);
    }
    return step_of(error, {WRITE_FAILED, FailureKind::writing_output});
}

// Commits `length` bytes of lines to the writer, which writes every whole
// block gathered.
StepResult commit_lines(Run& run, std::size_t length)
{
    return write_lines(run, commit_writes(run.writer, length), [&] { return commit(run.writer, length); });
}

StepResult flush_lines(Run& run)
{
    return write_lines(run, run.writer.used > 0, [&] { return flush(run.writer); });
}

StepResult write_header(Run& run)
{
    for (const int value : HEADER_VALUES) {
        const std::string line = std::to_string(value) + LINE_BREAK;
        std::memcpy(free_space(run.writer).data(), line.data(), line.size());
        ++run.lines;
        if (const StepResult step = commit_lines(run, line.size()); step.ending != Ending::ok) {
            return step;
        }
    }
    return OK;
}

// "<percentage>% 完了" on the console, shown at once.
void show_progress(Language language, std::int32_t percentage)
{
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, percentage);
    const std::string_view lead(digits, error == std::errc{} ? static_cast<std::size_t>(end - digits) : 0);
    write_text_within(stdout, console_line(PROGRESS_SUFFIX, language, lead).view(), WAIT_UNTIL_STOPPED);
}

// Moves every whole sample from the reader through the code table into the
// writer, stopping at each progress point to write out what is gathered and
// show the message. A request to stop is looked for between blocks of
// samples; the reads and writes that can wait for good look for it
// themselves.
StepResult convert_samples(Run& run)
{
    std::int32_t since_progress = 0;
    std::int32_t percentage = 0;
    for (SampleSpan span = next_samples(run.reader); span.count > 0; span = next_samples(run.reader)) {
        if (interrupted()) {
            return STOPPED;
        }
        while (span.count > 0) {
            const std::size_t count =
                std::min({span.count, static_cast<std::size_t>(PROGRESS_INTERVAL - since_progress),
                          free_space(run.writer).size() / sizeof(CodeLine)});
            const std::size_t length =
                append_sample_lines(free_space(run.writer).data(), span.bytes, count, run.line_copy);
            run.lines += count;
            if (const StepResult step = commit_lines(run, length); step.ending != Ending::ok) {
                return step;
            }
            span = {span.bytes + SAMPLE_BYTES * count, span.count - count};
            since_progress += static_cast<std::int32_t>(count);
            if (since_progress == PROGRESS_INTERVAL) {
                // The message reports lines already written, so write them first.
                if (const StepResult step = flush_lines(run); step.ending != Ending::ok) {
                    return step;
                }
                percentage += PROGRESS_STEP;
                show_progress(run.language, percentage);
                since_progress = 0;
            }
        }
    }
    // Every line converted so far stays, whether the data ended or failed.
    if (const StepResult step = flush_lines(run); step.ending != Ending::ok) {
        return step;
    }
    if (const StepResult step = step_of(read_error(run.reader), {READ_FAILED}); step.ending != Ending::ok) {
        return step;
    }
    // What was read is all of datl.bin only if it is still the file it was
    // when it was opened: a logger still writing it, a copy still arriving,
    // a file replaced meanwhile leave dat.txt short or mixed.
    if (changed_while_read(run.input_at_open, state_of_file(run.input), bytes_read(run.reader),
                           still_named(INPUT_FILE_NAME, run.input))) {
        return failed({INPUT_CHANGED});
    }
    run.stage = Stage::converted;
    run.odd_length = lone_byte_left(run.reader);
    keep_stop_line_current(run);
    return OK;
}

// What finish() needs, after the steps.

// What the run had done, as the rule of its ending reads it.
RunState state_of(const Run& run)
{
    const TextWriter& writer = run.writer;
    const auto samples = [](std::uint64_t lines) {
        return lines - std::min<std::uint64_t>(lines, std::size(HEADER_VALUES));
    };
    // The samples whose line break reached dat.txt, and all converted.
    return {run.stage,
            run.output_created,
            run.output.regular,
            writer.written,
            writer.written != writer.whole_lines,
            run.stage >= Stage::output_emptied && holds_unread_text(run.output),
            samples(run.lines - gathered_line_breaks(writer)),
            samples(run.lines)};
}

// Where the run's lines go (outlet_of). A file that the run has not opened
// is looked up by its name (a run that failed or stopped before it got
// there).
std::FILE* message_stream(const Run& run)
{
    const Outlet outlet = outlet_of(run.on_input ? *run.on_input : standard_streams_on(INPUT_FILE_NAME),
                                    run.on_output ? *run.on_output : standard_streams_on(OUTPUT_FILE_NAME));
    return outlet == Outlet::standard_error ? stderr : outlet == Outlet::standard_output ? stdout : nullptr;
}

// The last line as it is said, in the run's language: a line that names
// the folder gets the working directory's name.
MessageLine said_line(const Run& run, const LastLine& line)
{
    using Value = LastLine::Value;
    const PlaceholderValue reason =
        line.value == Value::reason ? reason_text(line.failure_error, run.language) : PlaceholderValue{};
    const PlaceholderValue file = line.value == Value::file ? ascii_value(line.failure_file) : PlaceholderValue{};
    const PlaceholderValue count = ascii_value(std::to_string(line.count));
    PlaceholderValue folder;
    const Message* message = &line.message;
    if (message->english.find("<folder>") != std::string_view::npos) {
        char16_t units[1024];
        folder = folder_text({units, working_folder(units, std::size(units))});
        // A folder the system would not name (removed meanwhile): the line
        // without it.
        if (folder.size == 0) {
            message = &CANNOT_OPEN_INPUT;
        }
    }
    const LineValues values = {file.view(), reason.view(), line.value == Value::count ? count.view() : u"",
                               folder.view()};
    return message_line(*message, run.language, values, {line.holds, count.view()}, line.torn);
}

// Keeps the line that a stop would leave if the run were ended from
// outside now, with dat.txt as it is, for Windows' console handler
// (interruption.hpp). Only once dat.txt is open and emptied: where the
// line goes is known only then, and before it nothing waits on Windows.
// `write_waiting`: a write to a pipe is under way, of which its reader may
// hold part.
void keep_stop_line_current(Run& run, bool write_waiting)
{
    if constexpr (!STOP_LINE_KEPT) {
        return;
    }
    run.kept_at = run.writer.written;
    std::FILE* const stream = run.stage >= Stage::output_emptied ? message_stream(run) : nullptr;
    if (stream != nullptr) {
        const RunState state = state_of(run);
        const bool torn = write_waiting || state.ends_in_part_of_a_line;
        keep_stop_line(stream, said_line(run, last_line_of({Ending::stopped}, state, torn)).view());
    }
}

} // namespace
