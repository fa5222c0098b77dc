#include "codec/sample_codec.hpp"
#include "convert/code_lines.hpp"
#include "convert/format_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
