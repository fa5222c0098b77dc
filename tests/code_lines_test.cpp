#include "codec/sample_codec.hpp"
#include "convert/code_line_table.hpp"
#include "convert/code_lines.hpp"
#include "tests/support/expected_text.hpp"
#include "tools/samples/sample_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// A slot's 16 bytes as C escapes, for a failure's message.
std::string slot_bytes(const CodeLine& line)
{
    std::string text;
    for (std::size_t i = 0; i < sizeof line; ++i) {
        const auto byte = reinterpret_cast<const unsigned char*>(&line)[i];
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, byte >= 0x20 && byte < 0x7F ? "%c" : "\\x%02x", byte);
        text += escaped;
    }
    return text;
}

std::string appended_text(const std::vector<SampleCode>& codes, LineCopy form)
{
    const std::string bytes = sample_file_bytes(codes);
    std::vector<char> out(codes.size() * sizeof(CodeLine));
    return std::string(out.data(), append_sample_lines(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                                       codes.size(), form));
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

// The forms of copy this build and processor run: the one for any
// processor everywhere, the SSE2 one wherever this processor and build have
// it (32-bit x86 with SSE2; a Pentium II runs the other alone).
std::vector<LineCopy> copy_forms()
{
    std::vector<LineCopy> forms = {LineCopy::any_processor};
    if (best_line_copy() == LineCopy::sse2) {
        forms.push_back(LineCopy::sse2);
    }
    return forms;
}

} // namespace

// The copy form chosen from CPUID leaf 1's EDX: the SSE2 bit (26) alone
// decides, and only where this build has the SSE2 form; SSE (bit 25), MMX
// (bit 23) and the bits a Pentium II reports choose the form for any
// processor.
TEST(CodeLines, TheFormFollowsTheSSE2BitOfCPUID)
{
    const LineCopy with_sse2 = HAS_SSE2_LINE_COPY ? LineCopy::sse2 : LineCopy::any_processor;
    const struct {
        const char* processor;
        unsigned edx;
        LineCopy form;
    } cases[] = {
        {"no features", 0, LineCopy::any_processor},
        {"Pentium II: FPU, TSC, CMOV, MMX, FXSR", 0x0183FBFFU, LineCopy::any_processor},
        {"Pentium III: also SSE", 0x0383FBFFU, LineCopy::any_processor},
        {"SSE2 alone", 1U << 26, with_sse2},
        {"Pentium 4: also SSE2", 0x0783FBFFU, with_sse2},
        {"every bit", 0xFFFFFFFFU, with_sse2},
        {"every bit but SSE2", ~(1U << 26), LineCopy::any_processor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_copy_for(c.edx), c.form) << c.processor;
    }
}

// The form this processor gets: the SSE2 one exactly where the build has
// it and the processor has SSE2, as the compiler's own reading of the
// processor's features (libgcc's, which the program does without) finds.
// Under qemu-i386 as a Pentium II that is the other form.
TEST(CodeLines, ThisProcessorGetsTheSSE2FormWhereItHasSSE2)
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    const bool has_sse2 = __builtin_cpu_supports("sse2");
#else
    const bool has_sse2 = false;
#endif
    EXPECT_EQ(best_line_copy() == LineCopy::sse2, HAS_SSE2_LINE_COPY && has_sse2)
        << "SSE2 " << (has_sse2 ? "present" : "absent") << ", SSE2 form " << (HAS_SSE2_LINE_COPY ? "built" : "not built");
}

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

// The table built into the program holds, slot for slot and byte for
// byte, what this build renders now: it was rendered by another build of
// the rendering (the machine that built, for a Windows or 32-bit program).
TEST(CodeLines, TheBuiltInTableIsWhatThisBuildRenders)
{
    for (const SampleCode code : every_code()) {
        CodeLine rendered{};
        render_code_line(code, rendered);
        ASSERT_EQ(std::memcmp(&CODE_LINE_TABLE[code_index(code)], &rendered, sizeof rendered), 0)
            << "code " << code << ": built in " << slot_bytes(CODE_LINE_TABLE[code_index(code)]) << ", rendered "
            << slot_bytes(rendered);
    }
}

// Every form of the copy gives the model's lines: every code in order, the
// reserved codes and both ends of the range among repeats, and random codes
// in a run that is not a multiple of the four taken at a time, so that the
// loop's tail and its prefetches past the end are met too.
TEST(CodeLines, EveryFormOfTheCopyGivesTheModelsLines)
{
    const std::vector<std::vector<SampleCode>> runs = {
        every_code(),
        {976, 976, 13143, -32768, 32767, 975, 977, 976, 0, -1, 0},
        sample_data::random_codes(100003, 6),
        {},
        {977},
    };
    for (const LineCopy form : copy_forms()) {
        for (const std::vector<SampleCode>& codes : runs) {
            EXPECT_TRUE(same_text(expected_text(codes), appended_text(codes, form)))
                << "form " << static_cast<int>(form) << ", " << codes.size() << " samples";
        }
    }
}
