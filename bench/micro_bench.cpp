// Microbenchmarks of the run's parts: decoding, rendering one value, building
// the table of every code's line, and copying lines for a block of samples.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/format_value.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_DecodeEveryCode(benchmark::State& state)
{
    init_zero_code();
    for (auto _ : state) {
        for (std::int32_t c = -32768; c <= 32767; ++c) {
            benchmark::DoNotOptimize(decode_sample(static_cast<SampleCode>(c)));
        }
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_DecodeEveryCode);

void BM_FormatCodecValues(benchmark::State& state)
{
    init_zero_code();
    std::vector<double> values;
    for (std::int32_t c = -32768; c <= 32767; c += 61) {
        values.push_back(static_cast<double>(decode_sample(static_cast<SampleCode>(c))));
    }
    for (auto _ : state) {
        for (const double v : values) {
            benchmark::DoNotOptimize(format_value(v));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FormatCodecValues);

void BM_BuildCodeLines(benchmark::State& state)
{
    init_zero_code();
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_code_lines());
    }
}
BENCHMARK(BM_BuildCodeLines)->Unit(benchmark::kMillisecond);

void BM_CopyLinesOfRandomCodes(benchmark::State& state)
{
    init_zero_code();
    CodeLineTable table = make_code_line_table();
    std::vector<unsigned char> samples(2 * 65536);
    std::uint32_t x = 1;
    for (auto& byte : samples) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(x >> 24);
    }
    std::vector<char> out(65536 * sizeof(CodeLine));
    // Fill the table first, as the run does within its first few hundred
    // thousand random samples: every code once.
    std::vector<unsigned char> every_code;
    for (std::size_t i = 0; i < CODE_COUNT; ++i) {
        every_code.push_back(static_cast<unsigned char>(i & 0xFF));
        every_code.push_back(static_cast<unsigned char>(i >> 8));
    }
    append_sample_lines(out.data(), every_code.data(), CODE_COUNT, table);
    for (auto _ : state) {
        benchmark::DoNotOptimize(append_sample_lines(out.data(), samples.data(), 65536, table));
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_CopyLinesOfRandomCodes);

} // namespace

BENCHMARK_MAIN();
