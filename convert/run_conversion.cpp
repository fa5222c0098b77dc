#include "convert/run_conversion.hpp"

#include "convert/code_lines.hpp"
#include "convert/console_messages.hpp"
#include "convert/line_break.hpp"
#include "convert/messages.hpp"
#include "convert/sample_reader.hpp"
#include "convert/text_writer.hpp"
#include "platform/console_output.hpp"
#include "platform/interruption.hpp"
#include "platform/system_file.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// A sample's line is copied as a whole slot, so the writer's free space must
// always hold one, or the run could never make room for the next sample.
static_assert(MIN_FREE_BYTES >= sizeof(CodeLine));

namespace {

// Why a run failed: its message, the errno that gives the message's
// "<reason>" (0 for a message without one), and whether dat.txt may end in
// a torn line.
struct Failure {
    std::string_view message;
    int error = 0;
    bool torn = false;
};

// What a run that a request to stop ended left in dat.txt: its message, the
// samples whose lines it holds (the message's "<count>"), and whether it may
// end in a torn line.
struct Interruption {
    std::string_view message;
    std::uint64_t samples = 0;
    bool torn = false;
};

enum class Ending { converted, failed, interrupted };

// How a run ended, with what its last line needs: the failure, or the
// interruption -- for a converted run, what a request to stop that comes
// while the files are closed is to say (dat.txt holds every sample). And
// whether datl.bin had a last lone byte, which a converted run warns of.
struct Outcome {
    Ending ending;
    Failure failure = {};
    Interruption interruption = {};
    bool odd_length = false;
};

Outcome failed(Failure failure)
{
    return {.ending = Ending::failed, .failure = failure};
}

Outcome interrupted_with(Interruption interruption)
{
    return {.ending = Ending::interrupted, .interruption = interruption};
}

// The line for a failure or an interruption: made here, once.
std::string text_of(const Failure& failure)
{
    const std::string line = failure.error == 0 ? std::string(failure.message)
                                                : fill(failure.message, std::strerror(failure.error));
    return failure.torn ? line + std::string(TORN_SUFFIX) : line;
}

std::string text_of(const Interruption& interruption)
{
    const std::string line = fill(interruption.message, std::to_string(interruption.samples));
    return interruption.torn ? line + std::string(TORN_SUFFIX) : line;
}

// "<percentage>% 完了" on the console, shown at once.
void show_progress(ConsoleForm console, std::int32_t percentage)
{
    const std::string digits = std::to_string(percentage);
    const std::u16string wide_digits(digits.begin(), digits.end());
    show_on_console(console, {{digits, digits, wide_digits}, PROGRESS_SUFFIX});
}

// One line on standard error, or on standard output when standard error is
// dat.txt or datl.bin itself.
void complain(const std::string& line, bool error_is_output = false)
{
    print_message(error_is_output ? stdout : stderr, line);
}

Failure writing_failed(int error)
{
    return {WRITE_FAILED, error};
}

// A request to stop came before dat.txt was opened.
Outcome interrupted_before_output()
{
    return interrupted_with({INTERRUPTED_BEFORE_OUTPUT});
}

// `lines` counts the lines committed to the writer.
std::optional<Failure> write_header(TextWriter& writer, std::uint64_t& lines)
{
    for (const int value : HEADER_VALUES) {
        const std::string line = std::to_string(value) + LINE_BREAK;
        std::memcpy(free_space(writer).data(), line.data(), line.size());
        ++lines;
        if (const int error = commit(writer, line.size())) {
            return writing_failed(error);
        }
    }
    return std::nullopt;
}

// Moves every whole sample from the reader through the code table into the
// writer, stopping at each progress point to write out what is gathered and
// show the message. Ends with everything written, or, at the first block
// after a request to stop, with nothing more written (the caller sees
// interrupted()). `lines` counts the lines committed to the writer.
std::optional<Failure> convert_samples(SampleReader& reader, CodeLineTable& table, TextWriter& writer,
                                           ConsoleForm console, std::uint64_t& lines)
{
    std::int32_t since_progress = 0;
    std::int32_t percentage = 0;
    for (SampleSpan span = next_samples(reader); span.count > 0 && !interrupted(); span = next_samples(reader)) {
        while (span.count > 0) {
            const std::size_t count =
                std::min({span.count, static_cast<std::size_t>(PROGRESS_INTERVAL - since_progress),
                          free_space(writer).size() / sizeof(CodeLine)});
            const std::size_t length = append_sample_lines(free_space(writer).data(), span.bytes, count, table);
            lines += count;
            if (const int error = commit(writer, length)) {
                return writing_failed(error);
            }
            span = {span.bytes + SAMPLE_BYTES * count, span.count - count};
            since_progress += static_cast<std::int32_t>(count);
            if (since_progress == PROGRESS_INTERVAL) {
                // The message reports lines already written, so write them first.
                if (const int error = flush(writer)) {
                    return writing_failed(error);
                }
                percentage += PROGRESS_STEP;
                show_progress(console, percentage);
                since_progress = 0;
            }
        }
    }
    if (interrupted()) {
        return std::nullopt;
    }
    // Every line converted so far stays, whether the data ended or failed.
    if (const int error = flush(writer)) {
        return writing_failed(error);
    }
    if (const int error = read_error(reader)) {
        return Failure{READ_FAILED, error};
    }
    return std::nullopt;
}

// Why a standard stream must not be used, if it must not: it is dat.txt
// or datl.bin (`is_file`, naming which), or may be (`may_be_file`).
std::optional<std::string> stream_taken(StreamPlace on_output, StreamPlace on_input, std::string_view is_file,
                                        std::string_view may_be_file)
{
    if (on_output == StreamPlace::on_the_file) {
        return fill(is_file, OUTPUT_FILE_NAME);
    }
    if (on_input == StreamPlace::on_the_file) {
        return fill(is_file, INPUT_FILE_NAME);
    }
    if (on_output == StreamPlace::unknown || on_input == StreamPlace::unknown) {
        return std::string(may_be_file);
    }
    return std::nullopt;
}

// Cuts dat.txt back to the end of its last whole line, if anything follows
// it. Returns whether the file may still end in a torn line.
bool cut_torn_line(TextWriter& writer)
{
    if (writer.written == writer.whole_lines) {
        return false;
    }
    return !writer.file->regular || cut_to(*writer.file, writer.whole_lines) != 0;
}

// What a request to stop left in dat.txt: the whole lines that reached it,
// less the header.
Interruption interruption_of(const TextWriter& writer, std::uint64_t lines, bool torn)
{
    const std::uint64_t whole_lines = lines - gathered_line_breaks(writer);
    const std::uint64_t header_lines = std::size(HEADER_VALUES);
    const std::uint64_t samples = whole_lines > header_lines ? whole_lines - header_lines : 0;
    return {writer.file->regular ? INTERRUPTED_FILE_HOLDS : INTERRUPTED_STREAM_RECEIVED, samples, torn};
}

// Header and samples from the reader's file into the writer's, both open.
// On a write failure or a request to stop, the output is cut back to its
// last whole line.
Outcome write_output(SampleReader& reader, CodeLineTable& table, TextWriter& writer, ConsoleForm console)
{
    std::uint64_t lines = 0;
    std::optional<Failure> failure = write_header(writer, lines);
    if (!failure && !interrupted()) {
        failure = convert_samples(reader, table, writer, console, lines);
    }
    // A request to stop is what ended the run, whatever failed after it
    // (a blocked read or write it broke). The whole lines already made go
    // to a file on disk first, which never blocks; to a pipe or FIFO they
    // could wait for a reader for good, so nothing more is written there.
    if (interrupted()) {
        if (writer.file->regular) {
            flush_whole_lines(writer);
        }
        const bool torn = cut_torn_line(writer);
        return interrupted_with(interruption_of(writer, lines, torn));
    }
    if (!failure) {
        return {.ending = Ending::converted,
                .interruption = {writer.file->regular ? INTERRUPTED_FILE_COMPLETE : INTERRUPTED_STREAM_COMPLETE,
                                 lines - std::size(HEADER_VALUES)},
                .odd_length = lone_byte_left(reader)};
    }
    // A reader of a pipe or FIFO that left may have got a torn line; a
    // file on disk is cut back to its last whole line.
    failure->torn = failure->message == WRITE_FAILED && cut_torn_line(writer);
    return failed(*failure);
}

// Takes the memory of the run, opens both files, converts, closes the input
// and then the output. Nothing is opened until all the memory is there, so
// that a process short of memory leaves both files as they are.
Outcome convert_files()
{
    SystemFile input{};
    SystemFile output{};
    SampleReader reader = make_sample_reader(input);
    CodeLineTable table = make_code_line_table();
    TextWriter writer = make_text_writer(output);
    if (!reader.block || !table.lines || !writer.bytes) {
        return failed({NO_MEMORY_FOR_RUN});
    }
    if (interrupted()) {
        return interrupted_before_output();
    }
    // Opening a FIFO waits for its other end; a request to stop ends the wait.
    if (const int error = open_for_reading(INPUT_FILE_NAME, input)) {
        return interrupted() ? interrupted_before_output() : failed({CANNOT_OPEN_INPUT, error});
    }
    if (interrupted()) {
        close_file(input);
        return interrupted_before_output();
    }
    const OutputOpening opening = open_for_writing(OUTPUT_FILE_NAME, input, output);
    if (opening.outcome != OutputOutcome::opened) {
        close_file(input);
        if (interrupted()) {
            return interrupted_before_output();
        }
        switch (opening.outcome) {
        case OutputOutcome::same_as_input:
            return failed({SAME_FILE});
        case OutputOutcome::in_use:
            return failed({OUTPUT_IN_USE});
        default:
            return failed({CANNOT_CREATE_OUTPUT, opening.error});
        }
    }

    const ConsoleForm console = standard_output_form();
    show_on_console(console, {START_MESSAGE});
    Outcome outcome = write_output(reader, table, writer, console);
    // A failure while closing ends a converted run as failed; the warning of
    // a lone last byte still stands.
    if (const int error = close_file(input); error != 0 && outcome.ending == Ending::converted) {
        outcome.ending = Ending::failed;
        outcome.failure = {CLOSE_INPUT_FAILED, error};
    }
    if (const int error = close_file(output); error != 0 && outcome.ending == Ending::converted) {
        outcome.ending = Ending::failed;
        outcome.failure = writing_failed(error);
    }
    return outcome;
}

} // namespace

int run_conversion()
{
    // Console text must never land in either file, nor be read back as
    // samples: a run whose standard output or error is dat.txt or datl.bin
    // itself, or may be (a file on disk that the system would not
    // identify), does not start. The line goes to the other stream, unless
    // both are taken.
    const StreamsOnFile on_output = standard_streams_on(OUTPUT_FILE_NAME);
    const StreamsOnFile on_input = standard_streams_on(INPUT_FILE_NAME);
    const std::optional<std::string> output_taken = stream_taken(on_output.output, on_input.output, OUTPUT_IS_FILE,
                                                                 OUTPUT_MAY_BE_FILE);
    const std::optional<std::string> error_taken =
        stream_taken(on_output.error, on_input.error, ERROR_IS_FILE, ERROR_MAY_BE_FILE);
    if (output_taken && !error_taken) {
        complain(*output_taken);
    } else if (error_taken && !output_taken) {
        complain(*error_taken, true);
    }
    if (output_taken || error_taken) {
        return 1;
    }
    const Outcome outcome = convert_files();
    if (outcome.odd_length) {
        complain(std::string(ODD_LENGTH));
    }
    switch (outcome.ending) {
    case Ending::failed:
        complain(text_of(outcome.failure));
        return 1;
    case Ending::interrupted:
        complain(text_of(outcome.interruption));
        end_interrupted_run();
        return 1;
    case Ending::converted:
        break;
    }
    // A request to stop that came while the files were closed: dat.txt is
    // whole, and the run still ends as asked, so that a loop over folders
    // stops.
    if (interrupted()) {
        complain(text_of(outcome.interruption));
        end_interrupted_run();
    }
    return 0;
}
