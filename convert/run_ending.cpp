#include "convert/run_ending.hpp"

StepResult with_stop(const StepResult& step, bool stop_came)
{
    return stop_came && step.ending == Ending::ok ? STOPPED : step;
}

bool writes_whole_lines_first(const StepResult& step, const RunState& state)
{
    return step.ending == Ending::stopped && state.stage >= Stage::output_emptied && state.output_on_disk;
}

bool cuts_back(const StepResult& step, const RunState& state)
{
    return step.ending != Ending::ok && state.stage >= Stage::output_emptied && state.output_on_disk &&
           state.ends_in_part_of_a_line;
}

bool leaves_a_torn_line(const StepResult& step, const RunState& state, bool cut_failed)
{
    if (step.ending == Ending::ok || state.stage < Stage::output_emptied) {
        return false;
    }
    if (state.output_on_disk) {
        return cut_failed;
    }
    const bool reader_left =
        step.ending == Ending::failed && step.failure.kind == FailureKind::writing_output && state.written > 0;
    return reader_left ||
           (step.ending == Ending::stopped && (state.ends_in_part_of_a_line || state.unread_in_pipe));
}

bool keeps_waiting_stop_line(Stage stage, bool output_on_disk, bool writes)
{
    return writes && stage >= Stage::output_emptied && !output_on_disk;
}

Outlet outlet_of(const StreamsOnFile& on_input, const StreamsOnFile& on_output)
{
    const auto free = [](StreamPlace on_input_file, StreamPlace on_output_file) {
        return on_input_file == StreamPlace::elsewhere && on_output_file == StreamPlace::elsewhere;
    };
    if (free(on_input.error, on_output.error)) {
        return Outlet::standard_error;
    }
    return free(on_input.output, on_output.output) ? Outlet::standard_output : Outlet::nowhere;
}

LastLine last_line_of(const StepResult& step, const RunState& state, bool torn)
{
    using Value = LastLine::Value;
    if (step.ending == Ending::ok) {
        return {};
    }
    const bool whole = state.stage == Stage::converted;
    const std::uint64_t count = whole ? state.samples_converted : state.samples_reached;
    if (const Failure& failure = step.failure; step.ending == Ending::failed) {
        const Value value = failure.error != 0 ? Value::reason : failure.file.empty() ? Value::none : Value::file;
        const Message* holds = nullptr;
        if (state.stage >= Stage::output_emptied) {
            holds = failure.kind == FailureKind::closing_output ? &MAY_NOT_HOLD_ALL_SUFFIX
                    : state.output_on_disk ? (whole ? &HOLDS_ALL_SUFFIX : &HOLDS_FIRST_SUFFIX)
                                           : (whole ? &RECEIVED_ALL_SUFFIX : &RECEIVED_FIRST_SUFFIX);
        }
        return {true, failure.message, value, holds ? count : 0, torn, failure.error, failure.file, holds};
    }
    if (state.stage < Stage::output_emptied) {
        return {true, state.output_created ? INTERRUPTED_OUTPUT_CREATED : INTERRUPTED_BEFORE_OUTPUT, Value::none,
                0, false, 0, {}};
    }
    const Message& message = state.output_on_disk ? (whole ? INTERRUPTED_FILE_COMPLETE : INTERRUPTED_FILE_HOLDS)
                                                  : (whole ? INTERRUPTED_STREAM_COMPLETE : INTERRUPTED_STREAM_RECEIVED);
    return {true, message, Value::count, count, torn, 0, {}};
}
