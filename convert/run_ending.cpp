#include "convert/run_ending.hpp"

#include "platform/working_folder.hpp"

#include <string>

Outlet outlet_of(const StreamsOnFile& on_input, const StreamsOnFile& on_output)
{
    const auto free = [](StreamPlace on_input_file, StreamPlace on_output_file) {
        // A place of unknown counts as taken, just like on_the_file.
        return on_input_file == StreamPlace::elsewhere && on_output_file == StreamPlace::elsewhere;
    };
    if (free(on_input.error, on_output.error)) {
        return Outlet::standard_error;
    }
    return free(on_input.output, on_output.output) ? Outlet::standard_output : Outlet::nowhere;
}

std::FILE* stream_of(Outlet outlet)
{
    return outlet == Outlet::standard_error ? stderr : outlet == Outlet::standard_output ? stdout : nullptr;
}

bool changed_while_read(const FileState& at_open, const FileState& at_end, std::uint64_t bytes_read,
                        bool still_named)
{
    if (!at_open.known) {
        return false;
    }
    if (!still_named || bytes_read != at_open.size) {
        return true;
    }
    return at_end.known && (at_end.size != at_open.size || at_end.written_at_seconds != at_open.written_at_seconds ||
                            at_end.written_at_fraction != at_open.written_at_fraction);
}

Plan plan_ending(const Progress& progress, const Outcome& ended, const Closes& closes, Stop stop)
{
    const bool emptied = progress.stage >= Progress::output_emptied;
    const bool on_disk = emptied && progress.output_on_disk;
    const bool whole = progress.stage == Progress::converted;
    const bool part_of_a_line = progress.written != progress.whole_lines;
    const bool outside = stop == Stop::from_outside;
    Plan plan;
    // A stop replaces a step that went well; a failure keeps its line.
    const Outcome first = (stop == Stop::before_ending || outside) && ended.how == Outcome::ok ? STOPPED : ended;
    // Whole lines go only to a file on disk, which never blocks, and a torn line is cut off it.
    plan.flush = first.how == Outcome::stopped && on_disk && !outside;
    plan.cut = first.how != Outcome::ok && on_disk && part_of_a_line && !outside;
    if (on_disk) {
        plan.torn = first.how != Outcome::ok && part_of_a_line && (!plan.cut || closes.cut != 0);
    } else if (emptied) {
        // A pipe's reader may hold part of a line: one that left after text, or one the stop ended.
        plan.torn = (first.failure == &WRITE_FAILED && progress.written > 0) ||
                    (first.how == Outcome::stopped &&
                     (part_of_a_line || progress.unread_in_pipe || progress.writing));
    }
    plan.warnings[0] = progress.arguments_given && !outside ? &ARGUMENTS_IGNORED : nullptr;
    plan.warnings[1] = progress.odd_length && !outside ? &ODD_LENGTH : nullptr;
    // A close that fails replaces only a step that went well, as does a stop while closing.
    const bool went_well = first.how == Outcome::ok;
    const bool output_close_failed = went_well && closes.input == 0 && closes.output != 0;
    const Outcome last = went_well && closes.input != 0 ? failed(CLOSE_INPUT_FAILED, closes.input)
                         : output_close_failed           ? failed(WRITE_FAILED, closes.output)
                         : went_well && stop == Stop::while_closing ? STOPPED
                                                                    : first;
    plan.status = last.how == Outcome::ok ? 0 : 1;
    plan.ends_by_signal = stop != Stop::none;
    // From outside, where the line goes is known only once dat.txt was emptied.
    if (last.how == Outcome::ok || (outside && !emptied)) {
        return plan;
    }
    const std::uint64_t count = whole ? progress.samples_converted : progress.samples_reached;
    if (last.how == Outcome::failed) {
        plan.line = last.failure;
        plan.error = last.error;
        plan.file = last.file;
        // Once dat.txt was emptied, what it holds, unless its close failed.
        if (emptied) {
            plan.holds = output_close_failed ? &MAY_NOT_HOLD_ALL_SUFFIX
                         : on_disk ? (whole ? &HOLDS_ALL_SUFFIX : &HOLDS_FIRST_SUFFIX)
                                   : (whole ? &RECEIVED_ALL_SUFFIX : &RECEIVED_FIRST_SUFFIX);
            plan.count = count;
        }
    } else if (!emptied) {
        plan.line = progress.output_created ? &INTERRUPTED_OUTPUT_CREATED : &INTERRUPTED_BEFORE_OUTPUT;
    } else {
        plan.line = on_disk ? (whole ? &INTERRUPTED_FILE_COMPLETE : &INTERRUPTED_FILE_HOLDS)
                            : (whole ? &INTERRUPTED_STREAM_COMPLETE : &INTERRUPTED_STREAM_RECEIVED);
        plan.count = count;
    }
    return plan;
}

MessageLine said_line(const Plan& plan, Language language)
{
    const PlaceholderValue reason = plan.error != 0 ? reason_text(plan.error, language) : PlaceholderValue{};
    const PlaceholderValue file = ascii_value(plan.file);
    const PlaceholderValue count = ascii_value(std::to_string(plan.count));
    const Message* message = plan.line;
    PlaceholderValue folder;
    if (message->english.find("<folder>") != std::string_view::npos) {
        char16_t units[1024];
        folder = folder_text({units, working_folder(units, std::size(units))});
        // A folder the system would not name (removed meanwhile): the line without it.
        if (folder.size == 0) {
            message = &CANNOT_OPEN_INPUT;
        }
    }
    return message_line(*message, language, {file.view(), reason.view(), count.view(), folder.view()},
                        {plan.holds, count.view()}, plan.torn);
}
