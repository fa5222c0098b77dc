// Sample data for tests, tools and benchmarks: codes as sample file bytes,
// random and complete sets of codes, and every code's line.
#pragma once

#include "codec/sample_codec.hpp"
#include "convert/code_line.hpp"
#include "tools/samples/splitmix64.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sample_data {

// The codes stored as a sample file stores them.
inline std::string sample_file_bytes(const std::vector<SampleCode>& codes)
{
    std::string bytes(SAMPLE_BYTES * codes.size(), '\0');
    for (std::size_t i = 0; i < codes.size(); ++i) {
        sample_code_to_bytes(codes[i], reinterpret_cast<unsigned char*>(bytes.data()) + SAMPLE_BYTES * i);
    }
    return bytes;
}

// `count` random codes from a fixed seed.
inline std::vector<SampleCode> random_codes(std::size_t count, std::uint64_t seed)
{
    std::vector<SampleCode> codes(count);
    for (SampleCode& code : codes) {
        code = static_cast<SampleCode>(static_cast<std::uint16_t>(next_random(seed)));
    }
    return codes;
}

// Every code from -32768 to 32767, in order.
inline std::vector<SampleCode> every_code()
{
    std::vector<SampleCode> codes;
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        codes.push_back(static_cast<SampleCode>(c));
    }
    return codes;
}

// Every code's line, all rendered, indexed by code_index.
inline std::vector<CodeLine> every_code_line()
{
    std::vector<CodeLine> lines(CODE_COUNT);
    for (const SampleCode code : every_code()) {
        render_code_line(code, lines[code_index(code)]);
    }
    return lines;
}

} // namespace sample_data
