#include "convert/run_conversion.hpp"

#include "convert/code_lines.hpp"
#include "convert/input_change.hpp"
#include "convert/line_break.hpp"
#include "convert/run_ending.hpp"
#include "convert/sample_reader.hpp"
#include "convert/text_writer.hpp"
#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/standard_stream.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// A sample's line is copied as a whole slot, so the writer's free space must
// always hold one, or the run could never make room for the next sample.
static_assert(MIN_FREE_BYTES >= sizeof(CodeLine));

namespace {

// One run: its files, its memory (taken before anything is opened, held
// where the reader and writer point to the files) and what it has done.
struct Run {
    SystemFile input{};
    SystemFile output{};
    SampleReader reader = make_sample_reader(input);
    CodeLineTable table = make_code_line_table();
    TextWriter writer = make_text_writer(output);
    // Where standard output and error are with respect to each file, found
    // through the run's own handle once it has opened the file.
    std::optional<StreamsOnFile> on_input;
    std::optional<StreamsOnFile> on_output;
    FileState input_at_open{}; // datl.bin as it was when it was opened
    std::uint64_t lines = 0;   // lines committed to the writer, the header's included
    Progress progress;
};

Outcome open_run(Run& run);
Outcome convert(Run& run);
int carry_out(Run& run, const Outcome& ended);

} // namespace

int run_conversion(Language language, bool arguments_given)
{
    Run run;
    run.progress.language = language;
    run.progress.arguments_given = arguments_given;
    const Outcome opened = open_run(run);
    return carry_out(run, opened.how == Outcome::ok ? convert(run) : opened);
}

namespace {

// Where the run's lines go; a file it has not opened is looked up by name.
Outlet outlet_now(const Run& run)
{
    return outlet_of(run.on_input ? *run.on_input : standard_streams_on(INPUT_FILE_NAME),
                     run.on_output ? *run.on_output : standard_streams_on(OUTPUT_FILE_NAME));
}

// Console text must never land in either file, nor be read back as
// samples: a run whose standard output or error is the file `name`, or may
// be, goes no further.
Outcome refuse_console_into(const StreamsOnFile& on_file, const char* name)
{
    const auto taken = [&](StreamPlace place, const Message& is_file, const Message& may_be_file) {
        return place == StreamPlace::on_the_file ? failed(is_file, 0, name)
               : place == StreamPlace::unknown   ? failed(may_be_file)
                                                 : OK;
    };
    const Outcome output = taken(on_file.output, STDOUT_IS_FILE, STDOUT_MAY_BE_FILE);
    return output.how != Outcome::ok ? output : taken(on_file.error, STDERR_IS_FILE, STDERR_MAY_BE_FILE);
}

// Nothing is opened until all the memory is there; each file is checked
// against the standard streams right after it opens, and dat.txt is
// emptied only then.
Outcome open_run(Run& run)
{
    Progress& progress = run.progress;
    if (!run.reader.block || !run.table.lines || !run.writer.bytes) {
        return failed(NO_MEMORY_FOR_RUN);
    }
    // A datl.bin that is not there: the line says where the run looked.
    const int error = open_for_reading(INPUT_FILE_NAME, run.input);
    if (const Outcome opened = outcome_of(error, error == ENOENT ? CANNOT_FIND_INPUT : CANNOT_OPEN_INPUT);
        opened.how != Outcome::ok) {
        return opened;
    }
    progress.stage = Progress::input_opened;
    run.input_at_open = state_of_file(run.input);
    run.on_input = standard_streams_on(run.input);
    if (const Outcome refused = refuse_console_into(*run.on_input, INPUT_FILE_NAME); refused.how != Outcome::ok) {
        return refused;
    }
    const OutputOpening opening = open_for_writing(OUTPUT_FILE_NAME, run.input, run.output);
    progress.output_created = opening.created;
    switch (opening.outcome) {
    case OutputOutcome::opened:
        break;
    case OutputOutcome::same_as_input:
        return failed(SAME_FILE);
    case OutputOutcome::in_use: {
        // Held by whoever opened a standard stream on it, too: cmd's
        // "> dat.txt" lets no one else write to it. Say so, then.
        run.on_output = standard_streams_on(OUTPUT_FILE_NAME);
        const Outcome refused = refuse_console_into(*run.on_output, OUTPUT_FILE_NAME);
        return refused.how != Outcome::ok ? refused : failed(OUTPUT_IN_USE);
    }
    case OutputOutcome::failed:
        return outcome_of(opening.error, CANNOT_CREATE_OUTPUT);
    }
    progress.stage = Progress::output_opened;
    run.on_output = standard_streams_on(run.output);
    if (const Outcome refused = refuse_console_into(*run.on_output, OUTPUT_FILE_NAME); refused.how != Outcome::ok) {
        return refused;
    }
    if (const Outcome emptied = outcome_of(empty_file(OUTPUT_FILE_NAME, run.output), CANNOT_CREATE_OUTPUT);
        emptied.how != Outcome::ok) {
        return emptied;
    }
    progress.stage = Progress::output_emptied;
    progress.output_on_disk = run.output.regular;
    progress.outlet = outlet_now(run);
    publish_progress(progress);
    return OK;
}

// Notes in the progress what reached dat.txt, the samples too when
// `counted` (a scan of what is gathered), and publishes it.
void note_written(Run& run, bool counted = progress_is_read())
{
    const auto samples = [](std::uint64_t lines) {
        return lines - std::min<std::uint64_t>(lines, std::size(HEADER_VALUES));
    };
    Progress& progress = run.progress;
    progress.writing = false;
    progress.written = run.writer.written;
    progress.whole_lines = run.writer.whole_lines;
    if (counted) {
        progress.samples_reached = samples(run.lines - gathered_line_breaks(run.writer));
    }
    progress.samples_converted = samples(run.lines);
    publish_progress(progress);
}

// Commits `length` bytes of lines to the writer, which writes every whole
// block gathered, or with `flushing` writes out all it gathered; the
// progress says meanwhile whether a write is under way.
Outcome write_lines(Run& run, std::size_t length, bool flushing = false)
{
    Progress& progress = run.progress;
    progress.writing = flushing ? run.writer.used > 0 : commit_writes(run.writer, length);
    if (progress.writing) {
        publish_progress(progress);
    }
    const int error = flushing ? flush(run.writer) : commit(run.writer, length);
    if (progress.writing) {
        note_written(run);
    }
    return outcome_of(error, WRITE_FAILED);
}

// "<percentage>% 完了" on the console, shown at once.
void show_progress(Language language, std::int32_t percentage)
{
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, percentage);
    const std::string_view lead(digits, error == std::errc{} ? static_cast<std::size_t>(end - digits) : 0);
    write_text_within(stdout, console_line(PROGRESS_SUFFIX, language, lead).view(), WAIT_UNTIL_STOPPED);
}

// Shows the start, writes the header, then moves every whole sample from
// the reader through the code table into the writer, writing out what is
// gathered at each progress point before its message. A stop is looked for
// between blocks; the calls that can wait for good look for it themselves.
Outcome convert(Run& run)
{
    const Language language = run.progress.language;
    write_text_within(stdout, console_line(START_MESSAGE, language).view(), WAIT_UNTIL_STOPPED);
    for (const int value : HEADER_VALUES) {
        const std::string line = std::to_string(value) + LINE_BREAK;
        std::memcpy(free_space(run.writer).data(), line.data(), line.size());
        ++run.lines;
        if (const Outcome step = write_lines(run, line.size()); step.how != Outcome::ok) {
            return step;
        }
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
                append_sample_lines(free_space(run.writer).data(), span.bytes, count, run.table);
            run.lines += count;
            if (const Outcome step = write_lines(run, length); step.how != Outcome::ok) {
                return step;
            }
            span = {span.bytes + SAMPLE_BYTES * count, span.count - count};
            since_progress += static_cast<std::int32_t>(count);
            if (since_progress == PROGRESS_INTERVAL) {
                if (const Outcome step = write_lines(run, 0, true); step.how != Outcome::ok) {
                    return step;
                }
                percentage += PROGRESS_STEP;
                show_progress(language, percentage);
                since_progress = 0;
            }
        }
    }
    // Every line converted so far stays, whether the data ended or failed.
    if (const Outcome step = write_lines(run, 0, true); step.how != Outcome::ok) {
        return step;
    }
    if (const Outcome step = outcome_of(read_error(run.reader), READ_FAILED); step.how != Outcome::ok) {
        return step;
    }
    // What was read is all of datl.bin only if it is still the file it was
    // when it was opened: a logger still writing it, a copy still arriving,
    // a file replaced meanwhile leave dat.txt short or mixed.
    if (changed_while_read(run.input_at_open, state_of_file(run.input), bytes_read(run.reader),
                           still_named(INPUT_FILE_NAME, run.input))) {
        return failed(INPUT_CHANGED);
    }
    run.progress.stage = Progress::converted;
    run.progress.odd_length = lone_byte_left(run.reader);
    note_written(run);
    return OK;
}

// Carries out plan_ending, asking it again as each result it reads comes
// in; the files it opened are closed once, datl.bin first.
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
    if (plan().cut) {
        closes.cut = cut_to(run.output, run.writer.whole_lines);
    }
    if (progress.stage >= Progress::input_opened) {
        closes.input = close_file(run.input);
    }
    if (progress.stage >= Progress::output_opened) {
        closes.output = close_file(run.output);
    }
    std::FILE* const stream = stream_of(outlet_now(run));
    const Language language = stream != nullptr ? readable_language(progress.language, stream) : progress.language;
    for (const Message* warning : plan().warnings) {
        if (warning != nullptr && stream != nullptr) {
            write_line_within(stream, message_line(*warning, language).view());
        }
    }
    if (stop == Stop::none && interrupted()) {
        stop = Stop::while_closing;
    }
    const Plan last = plan();
    if (last.line != nullptr && stream != nullptr && take_last_line()) {
        write_line_within(stream, said_line(last, language).view());
    }
    // A stop ends the process by its signal whenever it comes, so that a
    // loop over folders stops.
    if (last.ends_by_signal || interrupted()) {
        end_interrupted_run();
    }
    return last.status;
}

} // namespace
