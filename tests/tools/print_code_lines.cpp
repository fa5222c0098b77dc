// print_code_lines: writes the output line of every sample code, from -32768
// to 32767, to the file OUTPUT, each rendered by this build now (the lines
// built into the program are checked against these in every build). Two
// builds agree on every rendering exactly when their files are identical.

#include "codec/sample_codec.hpp"
#include "convert/code_line.hpp"
#include "tools/samples/sample_data.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: print_code_lines OUTPUT\n", stderr);
        return 2;
    }
    const std::vector<CodeLine> lines = sample_data::every_code_line();
    std::string text;
    for (const SampleCode code : sample_data::every_code()) {
        const CodeLine& line = lines[code_index(code)];
        text.append(line.bytes, line.length);
    }
    std::FILE* const out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "print_code_lines: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "print_code_lines: error writing %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
