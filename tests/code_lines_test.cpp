#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "tests/support/expected_text.hpp"
#include "tools/samples/sample_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using sample_data::every_code;
using test_support::same_text;
using sample_data::sample_file_bytes;

namespace {

std::string line_text(const CodeLine& line)
{
    return std::string(line.bytes, line.length);
}

std::string appended_text(const std::vector<SampleCode>& codes, CodeLineTable& table)
{
    const std::string bytes = sample_file_bytes(codes);
    std::vector<char> out(codes.size() * sizeof(CodeLine));
    return std::string(out.data(), append_sample_lines(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                                       codes.size(), table));
}

// The lines as the independent model wrote them.
std::string expected_text(const std::vector<SampleCode>& codes)
{
    std::string text;
    for (const SampleCode c : codes) {
        text += test_support::model_line(c);
    }
    return text;
}

// A table that has been given its first DIRECT_RENDER_SAMPLES samples, so
// that the next ones go through it. Those samples leave it untouched.
CodeLineTable table_past_direct_rendering()
{
    CodeLineTable table = make_code_line_table();
    const std::vector<SampleCode> codes = sample_data::random_codes(DIRECT_RENDER_SAMPLES, 7);
    EXPECT_TRUE(same_text(expected_text(codes), appended_text(codes, table)));
    EXPECT_EQ(table.empty_slots, CODE_COUNT);
    return table;
}

} // namespace

// A slot holds the code's line as the model has it, then zero bytes, so that
// copying the whole slot and advancing by its length appends exactly one
// line.
TEST(CodeLines, EverySlotIsTheModelsLineThenZeros)
{
    const std::vector<CodeLine> lines = sample_data::every_code_line();
    for (const SampleCode code : every_code()) {
        const CodeLine& line = lines[code_index(code)];
        ASSERT_EQ(line_text(line), test_support::model_line(code)) << code;
        for (std::size_t i = line.length; i < sizeof line.bytes; ++i) {
            ASSERT_EQ(line.bytes[i], '\0') << code;
        }
    }
}

TEST(CodeLines, OnlyTheTwoCodesBesideZeroUseExponentNotation)
{
    const std::vector<CodeLine> lines = sample_data::every_code_line();
    std::vector<std::int32_t> with_exponent;
    for (const SampleCode c : every_code()) {
        if (line_text(lines[code_index(c)]).find('e') != std::string::npos) {
            with_exponent.push_back(c);
        }
    }
    EXPECT_EQ(with_exponent, (std::vector<std::int32_t>{975, 977}));
    EXPECT_EQ(line_text(lines[code_index(975)]), "-8.95137e-005\r\n");
    EXPECT_EQ(line_text(lines[code_index(-32768)]), "-2.7734\r\n");
    EXPECT_EQ(line_text(lines[code_index(976)]), "0\r\n");
    EXPECT_EQ(line_text(lines[code_index(13143)]), "1\r\n");
}

// A run's first DIRECT_RENDER_SAMPLES samples are rendered one by one and
// never touch the table, whatever their codes; a call that crosses that
// point renders its first part on its own and takes the rest through the
// table.
TEST(CodeLines, ARunsFirstSamplesAreRenderedWithoutTheTable)
{
    CodeLineTable table = make_code_line_table();
    std::vector<SampleCode> first = {976, 13143, -32768, 32767, 975, 977, 976, 0, -1};
    const std::vector<SampleCode> filler = sample_data::random_codes(DIRECT_RENDER_SAMPLES - first.size() - 2, 5);
    first.insert(first.end(), filler.begin(), filler.end());
    ASSERT_TRUE(same_text(expected_text(first), appended_text(first, table)));
    EXPECT_EQ(table.empty_slots, CODE_COUNT);
    EXPECT_EQ(table.samples_appended, DIRECT_RENDER_SAMPLES - 2);
    for (const SampleCode code : every_code()) {
        ASSERT_EQ(table.lines[code_index(code)].length, 0) << code;
    }

    // Two more on their own, then three through the table (two codes).
    const std::vector<SampleCode> across = {-7, 12345, 976, 13143, 976};
    EXPECT_TRUE(same_text(expected_text(across), appended_text(across, table)));
    EXPECT_EQ(table.empty_slots, CODE_COUNT - 2);
    EXPECT_EQ(table.lines[code_index(-7)].length, 0);
    EXPECT_EQ(table.lines[code_index(12345)].length, 0);
    EXPECT_EQ(line_text(table.lines[code_index(976)]), "0\r\n");
    EXPECT_EQ(line_text(table.lines[code_index(13143)]), "1\r\n");
}

// Past those, the table renders each line when a sample first needs it:
// repeats, neighbours in one group of four, both reserved codes and both
// ends of the range.
TEST(CodeLines, AppendingFillsAnEmptyTableAsItGoes)
{
    CodeLineTable table = table_past_direct_rendering();
    const std::vector<SampleCode> first = {976, 976, 13143, -32768, 32767, 975, 977, 976, 0, -1, 0};
    EXPECT_TRUE(same_text(expected_text(first), appended_text(first, table)));

    // Lines already there are reused, new ones added, in any mix.
    const std::vector<SampleCode> second = {0, 1, 2, 3, 13143, 13144, 976, -32720, 5, 5, 5, 5, 5};
    EXPECT_TRUE(same_text(expected_text(second), appended_text(second, table)));

    // Codes never met keep empty slots.
    EXPECT_EQ(table.lines[code_index(4)].length, 0);
    EXPECT_EQ(table.lines[code_index(-2)].length, 0);
    EXPECT_EQ(std::string(table.lines[code_index(976)].bytes, 3), std::string("0\r\n"));
    EXPECT_EQ(table.empty_slots, CODE_COUNT - 14);
}

// Samples are taken four at a time: a code met for the first time in any of
// the four places must be rendered, not copied from its empty slot.
TEST(CodeLines, ANewCodeInAnyPlaceOfAGroupOfFour)
{
    for (std::size_t place = 0; place < 4; ++place) {
        CodeLineTable table = table_past_direct_rendering();
        const std::vector<SampleCode> known = {100, 200, 300, 400};
        ASSERT_TRUE(same_text(expected_text(known), appended_text(known, table)));
        std::vector<SampleCode> group = known;
        group[place] = 12345;
        EXPECT_TRUE(same_text(expected_text(group), appended_text(group, table))) << "new code in place " << place;
    }
}

// Once every slot is filled the lines are copied without looking for empty
// slots; up to then the check must stay on, down to the last missing code.
TEST(CodeLines, FullTableShortcutOnlyWhenEverySlotIsFilled)
{
    CodeLineTable table = table_past_direct_rendering();
    std::vector<SampleCode> all_but_one = every_code();
    all_but_one.erase(std::find(all_but_one.begin(), all_but_one.end(), SampleCode{-7}));
    ASSERT_TRUE(same_text(expected_text(all_but_one), appended_text(all_but_one, table)));
    ASSERT_EQ(table.empty_slots, 1u);

    const std::vector<SampleCode> missing_last = {1, 2, 3, -7, 4};
    EXPECT_TRUE(same_text(expected_text(missing_last), appended_text(missing_last, table)));
    ASSERT_EQ(table.empty_slots, 0u);

    std::vector<SampleCode> mixed = sample_data::random_codes(1001, 3); // not a multiple of four
    mixed.push_back(976);
    mixed.push_back(13143);
    EXPECT_TRUE(same_text(expected_text(mixed), appended_text(mixed, table)));
}

// A long run renders every line still missing once RENDER_ALL_AFTER samples
// have gone through, and not before; every slot then holds the model's line.
TEST(CodeLines, EveryLineRenderedOnceARunIsLong)
{
    CodeLineTable table = make_code_line_table();
    const std::vector<SampleCode> one_code(RENDER_ALL_AFTER, SampleCode{5});
    ASSERT_TRUE(same_text(expected_text(one_code), appended_text(one_code, table)));
    EXPECT_EQ(table.empty_slots, CODE_COUNT - 1);

    const std::vector<SampleCode> next = {-7, 976, 13143, 32767, -32768};
    EXPECT_TRUE(same_text(expected_text(next), appended_text(next, table)));
    ASSERT_EQ(table.empty_slots, 0u);
    for (const SampleCode code : every_code()) {
        ASSERT_EQ(line_text(table.lines[code_index(code)]), test_support::model_line(code)) << code;
    }
}

// Both forms of the copy for a full table give the model's lines: the one
// for any processor everywhere, the SSE2 one wherever this processor and
// build have it (32-bit x86 with SSE2; a Pentium II runs the other alone).
TEST(CodeLines, EveryFormOfTheFullTableCopyGivesTheModelsLines)
{
    std::vector<LineCopy> forms = {LineCopy::any_processor};
    if (best_line_copy() == LineCopy::sse2) {
        forms.push_back(LineCopy::sse2);
    }
    const std::vector<SampleCode> filling = sample_data::random_codes(RENDER_ALL_AFTER, 5);
    const std::vector<SampleCode> codes = sample_data::random_codes(100003, 6);
    for (const LineCopy form : forms) {
        CodeLineTable table = make_code_line_table();
        table.copy = form;
        // Past RENDER_ALL_AFTER samples, the next call fills every slot and
        // copies from the full table.
        EXPECT_TRUE(same_text(expected_text(filling), appended_text(filling, table)));
        EXPECT_TRUE(same_text(expected_text(codes), appended_text(codes, table))) << static_cast<int>(form);
        EXPECT_EQ(table.empty_slots, 0u);
    }
}
