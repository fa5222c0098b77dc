#include "convert/run_conversion.hpp"

#include "convert/code_lines.hpp"
#include "convert/line_break.hpp"
#include "convert/run_ending.hpp"
#include "convert/sample_reader.hpp"
#include "convert/text_writer.hpp"
#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/standard_stream.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

// A sample's line is copied as a whole slot: the writer's free space always holds one.
static_assert(MIN_FREE_BYTES >= sizeof(CodeLine));

namespace {

// One run: its files, its memory (taken before anything is opened) and what it has done.
struct Run {
    SystemFile input{};
    SystemFile output{};
    SampleReader reader = make_sample_reader(input);
    const LineCopy line_copy = best_line_copy();
    TextWriter writer = make_text_writer(output);
    // Where standard output and error are, as each file's own handle tells.
    std::optional<StreamsOnFile> on_input{};
    std::optional<StreamsOnFile> on_output{};
    FileState input_at_open{}; // datl.bin as it was when it was opened
    std::uint64_t lines = 0;   // lines committed to the writer, the header's included
    Progress progress;
};

// Where the run's lines go; a file it has not opened is looked up by name.
Outlet outlet_now(const Run& run)
{
    return outlet_of(run.on_input ? *run.on_input : standard_streams_on(INPUT_FILE_NAME),
                     run.on_output ? *run.on_output : standard_streams_on(OUTPUT_FILE_NAME));
}

// Console text must never land in either file `name`, nor be read back as samples.
Outcome refuse_console_into(const StreamsOnFile& on_file, const char* name)
{
    return on_file.output == StreamPlace::on_the_file ? failed(STDOUT_IS_FILE, 0, name)
           : on_file.output == StreamPlace::unknown   ? failed(STDOUT_MAY_BE_FILE)
           : on_file.error == StreamPlace::on_the_file ? failed(STDERR_IS_FILE, 0, name)
           : on_file.error == StreamPlace::unknown     ? failed(STDERR_MAY_BE_FILE)
                                                       : OK;
}

// The memory first, then each file, checked against the standard streams; dat.txt is emptied last.
Outcome open_run(Run& run)
{
    Progress& progress = run.progress;
    if (!run.reader.block || !run.writer.bytes) {
        return failed(NO_MEMORY_FOR_RUN);
    }
    // A datl.bin that is not there: the line says where the run looked.
    if (const int error = open_for_reading(INPUT_FILE_NAME, run.input); error != 0) {
        return outcome_of(error, error == ENOENT ? CANNOT_FIND_INPUT : CANNOT_OPEN_INPUT);
    }
    progress.stage = Progress::input_opened;
    run.input_at_open = state_of_file(run.input);
    run.on_input = standard_streams_on(run.input);
    if (const Outcome refused = refuse_console_into(*run.on_input, INPUT_FILE_NAME); refused.how != Outcome::ok) {
        return refused;
    }
    const OutputOpening opening = open_for_writing(OUTPUT_FILE_NAME, run.input, run.output);
    progress.output_created = opening.created;
    if (opening.outcome == OutputOutcome::in_use) {
        // Held by a standard stream on it, too (cmd's "> dat.txt"): say so then.
        run.on_output = standard_streams_on(OUTPUT_FILE_NAME);
        const Outcome refused = refuse_console_into(*run.on_output, OUTPUT_FILE_NAME);
        return refused.how != Outcome::ok ? refused : failed(OUTPUT_IN_USE);
    }
    if (opening.outcome != OutputOutcome::opened) {
        return opening.outcome == OutputOutcome::same_as_input ? failed(SAME_FILE)
                                                               : outcome_of(opening.error, CANNOT_CREATE_OUTPUT);
    }
    progress.stage = Progress::output_opened;
    run.on_output = standard_streams_on(run.output);
    Outcome step = refuse_console_into(*run.on_output, OUTPUT_FILE_NAME);
    if (step.how == Outcome::ok) {
        step = outcome_of(empty_file(OUTPUT_FILE_NAME, run.output), CANNOT_CREATE_OUTPUT);
    }
    if (step.how == Outcome::ok) {
        progress.stage = Progress::output_emptied;
        progress.output_on_disk = run.output.regular;
        progress.outlet = outlet_now(run);
        publish_progress(progress);
    }
    return step;
}

// Notes and publishes what reached dat.txt; the samples when `counted` (a scan of what is gathered).
void note_written(Run& run, bool counted = progress_is_read())
{
    const std::uint64_t header = std::size(HEADER_VALUES);
    Progress& progress = run.progress;
    progress.writing = false;
    progress.written = run.writer.written;
    progress.whole_lines = run.writer.whole_lines;
    if (counted) {
        progress.samples_reached = std::max(run.lines - gathered_line_breaks(run.writer), header) - header;
    }
    progress.samples_converted = std::max(run.lines, header) - header;
    publish_progress(progress);
}

// Commits `length` bytes of lines to the writer, which writes every whole block gathered, or
// with `flushing` writes all it gathered; the progress says meanwhile that a write is under way.
Outcome write_lines(Run& run, std::size_t length, bool flushing = false)
{
    run.progress.writing = flushing ? run.writer.used > 0 : commit_writes(run.writer, length);
    if (run.progress.writing) {
        publish_progress(run.progress);
    }
    const int error = flushing ? flush(run.writer) : commit(run.writer, length);
    if (run.progress.writing) {
        note_written(run);
    }
    return outcome_of(error, WRITE_FAILED);
}

// The start message, the header, then every whole sample through the code table into the writer,
// written out before each progress message. A stop is looked for between blocks.
Outcome convert(Run& run)
{
    const Language language = run.progress.language;
    write_text_within(stdout, console_line(START_MESSAGE, language).view(), WAIT_UNTIL_STOPPED);
    std::string header;
    for (const int value : HEADER_VALUES) {
        header += std::to_string(value) + LINE_BREAK;
    }
    std::memcpy(free_space(run.writer).data(), header.data(), header.size());
    run.lines = std::size(HEADER_VALUES);
    Outcome step = write_lines(run, header.size());
    if (step.how != Outcome::ok) {
        return step;
    }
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
            span = {span.bytes + SAMPLE_BYTES * count, span.count - count};
            since_progress += static_cast<std::int32_t>(count);
            const bool at_progress = since_progress == PROGRESS_INTERVAL;
            if (step = write_lines(run, length); step.how == Outcome::ok && at_progress) {
                step = write_lines(run, 0, true);
            }
            if (step.how != Outcome::ok) {
                return step;
            }
            if (at_progress) {
                percentage += PROGRESS_STEP;
                const std::string lead = std::to_string(percentage);
                write_text_within(stdout, console_line(PROGRESS_SUFFIX, language, lead).view(), WAIT_UNTIL_STOPPED);
                since_progress = 0;
            }
        }
    }
    // Every line converted so far stays, whether the data ended or failed.
    if (step = write_lines(run, 0, true); step.how == Outcome::ok) {
        step = outcome_of(read_error(run.reader), READ_FAILED);
    }
    // What was read is all of datl.bin only if it is still the file opened.
    if (step.how == Outcome::ok &&
        changed_while_read(run.input_at_open, state_of_file(run.input), bytes_read(run.reader),
                           still_named(INPUT_FILE_NAME, run.input))) {
        step = failed(INPUT_CHANGED);
    }
    if (step.how == Outcome::ok) {
        run.progress.stage = Progress::converted;
        run.progress.odd_length = lone_byte_left(run.reader);
        note_written(run);
    }
    return step;
}

// Carries out plan_ending, asking again as each result it reads comes in; datl.bin closes first.
int carry_out(Run& run, const Outcome& ended)
{
    Progress& progress = run.progress;
    Closes closes;
    Stop stop = interrupted() ? Stop::before_ending : Stop::none;
    const auto plan = [&] { return plan_ending(progress, ended, closes, stop); };
    if (plan().flush) {
        flush_whole_lines(run.writer);
    }
    note_written(run, true);
    progress.unread_in_pipe = progress.stage >= Progress::output_emptied && holds_unread_text(run.output);
    closes.cut = plan().cut ? cut_to(run.output, run.writer.whole_lines) : 0;
    closes.input = progress.stage >= Progress::input_opened ? close_file(run.input) : 0;
    closes.output = progress.stage >= Progress::output_opened ? close_file(run.output) : 0;
    std::FILE* const stream = stream_of(outlet_now(run));
    const Language language = stream != nullptr ? readable_language(progress.language, stream) : progress.language;
    for (const Message* warning : plan().warnings) {
        if (warning != nullptr && stream != nullptr) {
            write_line_within(stream, message_line(*warning, language).view());
        }
    }
    stop = stop == Stop::none && interrupted() ? Stop::while_closing : stop;
    const Plan last = plan();
    if (last.line != nullptr && stream != nullptr && take_last_line()) {
        write_line_within(stream, said_line(last, language).view());
    }
    // A stop ends the process by its signal whenever it comes: a loop over folders stops.
    if (last.ends_by_signal || interrupted()) {
        end_interrupted_run();
    }
    return last.status;
}

} // namespace

int run_conversion(Language language, bool arguments_given)
{
    Run run{.progress = {.arguments_given = arguments_given, .language = language}};
    const Outcome opened = open_run(run);
    return carry_out(run, opened.how == Outcome::ok ? convert(run) : opened);
}
