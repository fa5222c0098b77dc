// print_code_lines: writes the output line of every sample code, from -32768
// to 32767, to the file OUTPUT, rendered the way the conversion run renders
// them. Two builds agree on every rendering exactly when their files are
// identical.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "tools/samples/sample_data.hpp"

#include <cerrno>
#include <cstdint>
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
    // Every code once, as sample file bytes, through the run's own path.
    const std::string samples = sample_data::sample_file_bytes(sample_data::every_code());
    CodeLineTable table = make_code_line_table();
    std::vector<char> text(CODE_COUNT * sizeof(CodeLine));
    const std::size_t length = append_sample_lines(text.data(), reinterpret_cast<const unsigned char*>(samples.data()), CODE_COUNT, table);
    std::FILE* const out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "print_code_lines: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, length, out) == length;
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "print_code_lines: error writing %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
