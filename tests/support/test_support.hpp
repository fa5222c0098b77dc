// Helpers shared by the tests: scratch folders, file contents, and
// comparing large texts (with the sample data helpers).
#pragma once

#include "platform/system_file.hpp"
#include "tools/samples/sample_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

// The program's own lines (failures, warnings, what a stop left) end as the
// system's lines do, on standard output and error alike.
#if defined(_WIN32)
inline const std::string ERROR_LINE_END = "\r\n";
#else
inline const std::string ERROR_LINE_END = "\n";
#endif

using namespace sample_data;
namespace fs = std::filesystem;

// How long a test waits for the program to reach a point it must reach (to
// open a file, to show a message, to end). Each takes a moment; the wait is
// long so that a busy or emulated machine never fails a test that way, and
// only a program that hung reaches its end.
inline constexpr int PATIENCE_SECONDS = 60;

// A new empty folder in the system's temporary folder, with a name no other
// run, build or user has (created, never reused), removed with everything in
// it when the object goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::uint64_t state = std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
        for (int attempt = 0;; ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("datl2txt-test-" + hex(next_random(state)));
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
            if (attempt == 100) {
                throw fs::filesystem_error("cannot make a scratch folder", candidate, error);
            }
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    static std::string hex(std::uint64_t bits)
    {
        std::string text;
        for (int i = 0; i < 16; ++i, bits >>= 4) {
            text += "0123456789abcdef"[bits & 15];
        }
        return text;
    }
    fs::path path_;
};

inline std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
    }
}

// Opens `path` for writing as a run opens dat.txt (emptied, held against
// other writers), its input being an empty file beside it. Returns the
// outcome; `file` is open when it is OutputOutcome::opened.
inline OutputOutcome open_output_as_a_run_does(const fs::path& path, SystemFile& file)
{
    const fs::path input_path = path.string() + ".input";
    write_bytes(input_path, "");
    SystemFile input{};
    if (const int error = open_for_reading(input_path.string().c_str(), input)) {
        throw fs::filesystem_error("cannot open", input_path, std::error_code(error, std::generic_category()));
    }
    const OutputOpening opening = open_for_writing(path.string().c_str(), input, file);
    close_file(input);
    if (opening.outcome == OutputOutcome::opened) {
        if (const int error = empty_file(path.string().c_str(), file)) {
            close_file(file);
            throw fs::filesystem_error("cannot empty", path, std::error_code(error, std::generic_category()));
        }
    }
    return opening.outcome;
}

// Whether two texts are equal; if not, the message names the first line
// and byte offset where they differ and shows both lines there, rather than
// the whole texts.
inline testing::AssertionResult same_text(const std::string& expected, const std::string& actual)
{
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const std::size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t begin = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < begin; ++i) {
        line += expected[i] == '\n';
    }
    const auto line_at = [begin](const std::string& text) {
        return testing::PrintToString(text.substr(begin, text.find('\n', begin) - begin + 1));
    };
    return testing::AssertionFailure() << "texts differ at byte " << at << ", line " << line << ": expected "
                                       << line_at(expected) << " (" << expected.size() << " bytes in all), got "
                                       << line_at(actual) << " (" << actual.size() << " bytes in all)";
}

} // namespace test_support
