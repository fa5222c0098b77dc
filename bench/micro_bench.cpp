// Microbenchmarks of the run's parts: decoding, rendering one value, building
// the table of every code's line, and copying lines for a block of samples.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/format_value.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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
    const std::vector<CodeLine> lines = build_code_lines();
    std::vector<std::uint16_t> codes(65536);
    std::uint32_t x = 1;
    for (auto& c : codes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<std::uint16_t>(x >> 16);
    }
    std::vector<char> out(codes.size() * sizeof(CodeLine));
    for (auto _ : state) {
        char* cursor = out.data();
        for (const std::uint16_t c : codes) {
            const CodeLine& line = lines[c];
            std::memcpy(cursor, &line, sizeof line);
            cursor += line.length;
        }
        benchmark::DoNotOptimize(cursor);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(codes.size()));
}
BENCHMARK(BM_CopyLinesOfRandomCodes);

} // namespace

BENCHMARK_MAIN();
