#include "convert/run_conversion.hpp"

#include "convert/block_writer.hpp"
#include "convert/code_lines.hpp"
#include "convert/console_messages.hpp"
#include "convert/last_error.hpp"
#include "convert/line_break.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t READ_BLOCK_BYTES = 64 * 1024;

// A failure of the run: what was being done, to which file, and errno.
// A null `action` means there was none.
struct Failure {
    const char* action = nullptr;
    const char* file_name = nullptr;
    int error = 0;
};

// Console output is best effort: its failures never change the run. Each
// message is flushed so that it shows while the run goes on.
void show(std::string_view message)
{
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
}

void append_header(BlockWriter& text)
{
    for (const int value : HEADER_VALUES) {
        const std::string line = std::to_string(value) + LINE_BREAK;
        std::memcpy(free_space(text), line.data(), line.size());
        text.used += line.size();
    }
}

// Writes the header and one line per complete sample of `input` to `output`,
// with progress messages. Sets `odd_length` when a last lone byte was left.
Failure convert_samples(std::FILE* input, std::FILE* output, bool& odd_length)
{
    BlockWriter text{output};
    append_header(text);
    CodeLineTable table = make_code_line_table();
    // Never zero-filled: only the bytes read are used.
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(READ_BLOCK_BYTES);
    std::size_t carried = 0; // a lone byte kept from the previous block
    std::int32_t since_progress = 0;
    std::int32_t percentage = 0;
    for (;;) {
        const std::size_t wanted = READ_BLOCK_BYTES - carried;
        errno = 0;
        const std::size_t got = std::fread(block.get() + carried, 1, wanted, input);
        const int read_error = std::ferror(input) ? last_error() : 0;
        const std::size_t available = carried + got;
        const unsigned char* samples = block.get();
        std::size_t samples_left = available / 2;
        while (samples_left > 0) {
            const std::size_t count =
                std::min({samples_left, static_cast<std::size_t>(PROGRESS_INTERVAL - since_progress),
                          free_bytes(text) / sizeof(CodeLine)});
            text.used += append_sample_lines(free_space(text), samples, count, table);
            samples += 2 * count;
            samples_left -= count;
            since_progress += static_cast<std::int32_t>(count);
            if (const int error = write_whole_blocks(text)) {
                return {"error writing", OUTPUT_FILE_NAME, error};
            }
            if (since_progress == PROGRESS_INTERVAL) {
                // The message reports lines already written, so write them first.
                if (const int error = write_everything(text)) {
                    return {"error writing", OUTPUT_FILE_NAME, error};
                }
                percentage += PROGRESS_STEP;
                show(progress_message(percentage));
                since_progress = 0;
            }
        }
        carried = available % 2;
        if (carried != 0) {
            block[0] = block[available - 1];
        }
        if (read_error != 0 || got < wanted) {
            // Keep every line converted so far, whether the data ended or
            // failed.
            if (const int error = write_everything(text)) {
                return {"error writing", OUTPUT_FILE_NAME, error};
            }
            if (read_error != 0) {
                return {"error reading", INPUT_FILE_NAME, read_error};
            }
            odd_length = carried != 0;
            return {};
        }
    }
}

void report(const Failure& failure)
{
    std::fprintf(stderr, "datl2txt: %s %s: %s\n", failure.action, failure.file_name,
                 std::strerror(failure.error));
}

} // namespace

int run_conversion()
{
    errno = 0;
    std::FILE* const input = std::fopen(INPUT_FILE_NAME, "rb");
    if (input == nullptr) {
        report({"cannot open", INPUT_FILE_NAME, last_error()});
        return 1;
    }
    errno = 0;
    std::FILE* const output = std::fopen(OUTPUT_FILE_NAME, "wb");
    if (output == nullptr) {
        const Failure failure{"cannot create", OUTPUT_FILE_NAME, last_error()};
        std::fclose(input);
        report(failure);
        return 1;
    }
    // The run reads and writes in large blocks of its own; stdio's buffers
    // would only add a copy.
    std::setvbuf(input, nullptr, _IONBF, 0);
    std::setvbuf(output, nullptr, _IONBF, 0);

    show(START_MESSAGE);
    bool odd_length = false;
    Failure failure = convert_samples(input, output, odd_length);

    errno = 0;
    if (std::fclose(input) != 0 && failure.action == nullptr) {
        failure = {"error closing", INPUT_FILE_NAME, last_error()};
    }
    errno = 0;
    if (std::fclose(output) != 0 && failure.action == nullptr) {
        failure = {"error writing", OUTPUT_FILE_NAME, last_error()};
    }
    if (odd_length) {
        std::fprintf(stderr, "datl2txt: warning: %s has an odd length; its last byte was ignored\n",
                     INPUT_FILE_NAME);
    }
    if (failure.action != nullptr) {
        report(failure);
        return 1;
    }
    return 0;
}
