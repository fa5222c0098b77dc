// write_code_line_table OUTPUT: writes the C++ source that defines
// CODE_LINE_TABLE, every code's line as render_code_line renders it here.
// The build runs it on the machine that builds, for every target: the
// rendering is exact binary64 arithmetic on every build, so its lines are
// the same wherever it runs, and each build's tests check that.

#include "convert/code_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A slot's 16 bytes as an initializer: the text as a string literal when
// the slot has room for its terminating zero, else byte by byte.
std::string initializer_of(const CodeLine& line)
{
    std::string text;
    if (line.length < sizeof line.bytes) {
        text += "{\"";
        for (std::size_t i = 0; i < line.length; ++i) {
            const char c = line.bytes[i];
            text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        text += "\", ";
    } else {
        text += "{{";
        for (std::size_t i = 0; i < sizeof line.bytes; ++i) {
            text += std::to_string(static_cast<unsigned char>(line.bytes[i])) + ",";
        }
        text += "}, ";
    }
    return text + std::to_string(line.length) + "},\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: write_code_line_table OUTPUT\n", stderr);
        return 2;
    }
    std::string source =
        "// Written by write_code_line_table while the program was built; not to be edited.\n"
        "#include \"convert/code_line_table.hpp\"\n\n"
        "alignas(64) const CodeLine CODE_LINE_TABLE[CODE_COUNT] = {\n";
    for (std::size_t index = 0; index < CODE_COUNT; ++index) {
        CodeLine line{};
        render_code_line(static_cast<SampleCode>(static_cast<std::uint16_t>(index)), line);
        source += initializer_of(line);
    }
    source += "};\n";
    std::FILE* const out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "write_code_line_table: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(source.data(), 1, source.size(), out) == source.size();
    const int write_error = errno;
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "write_code_line_table: error writing %s: %s\n", argv[1],
                     std::strerror(written ? errno : write_error));
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
