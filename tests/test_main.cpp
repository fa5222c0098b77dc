// Test entry point.
#include <gtest/gtest.h>

// Under AddressSanitizer, an allocation that cannot be had returns null as
// it does in the program's own build, instead of ending the tests: they
// check that the program copes with exactly that.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
