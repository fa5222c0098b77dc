// Test entry point: derives ZERO_CODE first, as the program does at start-up.
#include "codec/sample_codec.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    init_zero_code();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
