#include "convert/console_messages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string DONE_SJIS = "\x25\x20\x8A\xAE\x97\xB9\r\n";

} // namespace

TEST(ConsoleMessages, StartMessageIsShiftJisWithCrLf)
{
    const unsigned char expected[] = {0x83, 0x66, 0x81, 0x5B, 0x83, 0x5E, 0x95, 0xCF, 0x8A,
                                      0xB7, 0x92, 0x86, 0x2E, 0x2E, 0x2E, 0x0D, 0x0A};
    EXPECT_EQ(START_MESSAGE, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(ConsoleMessages, ProgressIsPlainDecimalThenDone)
{
    EXPECT_EQ(progress_message(10), "10" + DONE_SJIS);
    EXPECT_EQ(progress_message(100), "100" + DONE_SJIS);
    EXPECT_EQ(progress_message(110), "110" + DONE_SJIS) << "never capped";
}
