// Microbenchmarks of the run's parts: decoding, rendering one value, building
// the table of every code's line, and copying lines for a block of samples.

#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/text/format_value.hpp"
#include "tools/samples/sample_data.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const unsigned char* bytes_of(const std::string& samples)
{
    return reinterpret_cast<const unsigned char*>(samples.data());
}

void BM_DecodeEveryCode(benchmark::State& state)
{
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
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample_data::every_code_line());
    }
}
BENCHMARK(BM_BuildCodeLines)->Unit(benchmark::kMillisecond);

void BM_CopyLinesOfRandomCodes(benchmark::State& state)
{
    const std::string samples = sample_data::sample_file_bytes(sample_data::random_codes(65536, 1));
    std::vector<char> out(65536 * sizeof(CodeLine));
    for (auto _ : state) {
        benchmark::DoNotOptimize(append_sample_lines(out.data(), bytes_of(samples), 65536, best_line_copy()));
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_CopyLinesOfRandomCodes);

} // namespace

BENCHMARK_MAIN();
