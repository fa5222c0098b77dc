// print_code_lines: writes the output line of every sample code, from -32768
// to 32767, to the file OUTPUT. Two builds agree on every rendering exactly
// when their files are identical.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: print_code_lines OUTPUT\n", stderr);
        return 2;
    }
    init_zero_code();
    const std::vector<CodeLine> lines = build_code_lines();
    std::FILE* const out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "print_code_lines: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    bool written = true;
    for (int c = -32768; c <= 32767; ++c) {
        const CodeLine& line = lines[code_index(static_cast<SampleCode>(c))];
        written = written && std::fwrite(line.bytes, 1, line.length, out) == line.length;
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "print_code_lines: error writing %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
