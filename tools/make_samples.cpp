// make_samples: writes a deterministic sample file in the logger's format
// (2-byte little-endian signed codes, no header).
//
//   make_samples OUTPUT COUNT random [SEED]   every code equally likely
//   make_samples OUTPUT COUNT signal [SEED]   a plausible logged signal: a
//                                             slow wave with a little noise
//   make_samples OUTPUT COUNT every           every code in turn from -32768,
//                                             over again after 32767
//
// The same arguments give the same bytes on every platform.

#include "codec/sample_codec.hpp"
#include "tools/samples/splitmix64.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

SampleCode random_code(std::uint64_t& state)
{
    return static_cast<SampleCode>(static_cast<std::uint16_t>(next_random(state) >> 48));
}

SampleCode signal_code(std::uint64_t index, std::uint64_t& state)
{
    constexpr double pi = 3.14159265358979323846;
    const double phase = 2.0 * pi * static_cast<double>(index % 500) / 500.0;
    const double noise = static_cast<double>(next_random(state) >> 11) / 9007199254740992.0 - 0.5;
    const double value = 1.2 + 0.9 * std::sin(phase) + 0.02 * noise;
    const std::int32_t code = encode_sample(static_cast<float>(value));
    return static_cast<SampleCode>(code < 0 ? 0 : code > 32767 ? 32767 : code);
}

int usage()
{
    std::fputs("usage: make_samples OUTPUT COUNT random|signal|every [SEED]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        return usage();
    }
    const std::string_view kind = argv[3];
    if (kind != "random" && kind != "signal" && kind != "every") {
        return usage();
    }
    char* end = nullptr;
    const unsigned long long count = std::strtoull(argv[2], &end, 10);
    if (*end != '\0') {
        return usage();
    }
    std::uint64_t state = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;

    std::FILE* const out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_samples: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<unsigned char> block;
    for (unsigned long long i = 0; i < count; ++i) {
        const SampleCode code = kind == "random"   ? random_code(state)
                                : kind == "signal" ? signal_code(i, state)
                                                   : static_cast<SampleCode>(static_cast<std::uint16_t>(i + 32768));
        block.resize(block.size() + SAMPLE_BYTES);
        sample_code_to_bytes(code, block.data() + block.size() - SAMPLE_BYTES);
        if (block.size() >= 65536 || i + 1 == count) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
                std::fprintf(stderr, "make_samples: error writing %s: %s\n", argv[1], std::strerror(errno));
                std::fclose(out);
                return 1;
            }
            block.clear();
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "make_samples: error writing %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
