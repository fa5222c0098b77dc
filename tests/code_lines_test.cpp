#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/format_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string line_text(const CodeLine& line)
{
    return std::string(line.bytes, line.length);
}

} // namespace

TEST(CodeLines, EveryCodeMatchesTheRenderingOfItsValue)
{
    const std::vector<CodeLine> lines = build_code_lines();
    ASSERT_EQ(lines.size(), CODE_COUNT);
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        const auto code = static_cast<SampleCode>(c);
        const CodeLine& line = lines[code_index(code)];
        ASSERT_EQ(line_text(line), format_value(static_cast<double>(decode_sample(code))) + "\r\n") << c;
        for (std::size_t i = line.length; i < sizeof line.bytes; ++i) {
            ASSERT_EQ(line.bytes[i], '\0') << c;
        }
    }
}

TEST(CodeLines, OnlyTheTwoCodesBesideZeroUseExponentNotation)
{
    const std::vector<CodeLine> lines = build_code_lines();
    std::vector<std::int32_t> with_exponent;
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        if (line_text(lines[code_index(static_cast<SampleCode>(c))]).find('e') != std::string::npos) {
            with_exponent.push_back(c);
        }
    }
    EXPECT_EQ(with_exponent, (std::vector<std::int32_t>{975, 977}));
    EXPECT_EQ(line_text(lines[code_index(975)]), "-8.95137e-005\r\n");
    EXPECT_EQ(line_text(lines[code_index(-32768)]), "-2.7734\r\n");
    EXPECT_EQ(line_text(lines[code_index(ZERO_CODE)]), "0\r\n");
}

namespace {

std::vector<unsigned char> sample_file_bytes(const std::vector<std::int32_t>& codes)
{
    std::vector<unsigned char> bytes;
    for (const std::int32_t c : codes) {
        const auto bits = static_cast<std::uint16_t>(c);
        bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
        bytes.push_back(static_cast<unsigned char>(bits >> 8));
    }
    return bytes;
}

std::string appended_text(const std::vector<std::int32_t>& codes, CodeLineTable& table)
{
    const std::vector<unsigned char> bytes = sample_file_bytes(codes);
    std::vector<char> out(codes.size() * sizeof(CodeLine));
    return std::string(out.data(), append_sample_lines(out.data(), bytes.data(), codes.size(), table));
}

std::string expected_text(const std::vector<std::int32_t>& codes)
{
    std::string text;
    for (const std::int32_t c : codes) {
        text += format_value(static_cast<double>(decode_sample(static_cast<SampleCode>(c)))) + "\r\n";
    }
    return text;
}

} // namespace

// The run starts with an empty table and renders each line when a sample
// first needs it: repeats, neighbours in one group of four, both reserved
// codes and both ends of the range.
TEST(CodeLines, AppendingFillsAnEmptyTableAsItGoes)
{
    CodeLineTable table = make_code_line_table();
    const std::vector<std::int32_t> first = {976, 976, 13143, -32768, 32767, 975, 977, 976, 0, -1, 0};
    EXPECT_EQ(appended_text(first, table), expected_text(first));

    // Lines already there are reused, new ones added, in any mix.
    const std::vector<std::int32_t> second = {0, 1, 2, 3, 13143, 13144, 976, -32720, 5, 5, 5, 5, 5};
    EXPECT_EQ(appended_text(second, table), expected_text(second));

    // Codes never met keep empty slots.
    EXPECT_EQ(table.lines[code_index(4)].length, 0);
    EXPECT_EQ(table.lines[code_index(-2)].length, 0);
    EXPECT_EQ(std::string(table.lines[code_index(976)].bytes, 3), std::string("0\r\n"));
    EXPECT_EQ(table.empty_slots, CODE_COUNT - 14);
}

// Once every slot is filled the lines are copied without looking for empty
// slots; the text must not change.
TEST(CodeLines, AFullTableGivesTheSameText)
{
    CodeLineTable table = make_code_line_table();
    std::vector<std::int32_t> every;
    for (std::int32_t c = -32768; c <= 32767; ++c) {
        every.push_back(c);
    }
    ASSERT_EQ(appended_text(every, table), expected_text(every));
    ASSERT_EQ(table.empty_slots, 0u);

    std::vector<std::int32_t> mixed;
    std::uint32_t state = 3;
    for (int i = 0; i < 1001; ++i) { // not a multiple of four
        state = state * 1664525u + 1013904223u;
        mixed.push_back(static_cast<std::int16_t>(state >> 16));
    }
    mixed.push_back(976);
    mixed.push_back(13143);
    EXPECT_EQ(appended_text(mixed, table), expected_text(mixed));
}
