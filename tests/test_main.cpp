// Test entry point.
#include <gtest/gtest.h>

#include <cstdlib>

// Under AddressSanitizer, an allocation that cannot be had returns null as
// it does in the program's own build, instead of ending the tests: they
// check that the program copes with exactly that.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    // The programs the tests start speak English unless a test asks for
    // another language: none of the user's settings reaches them.
#if !defined(_WIN32)
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        unsetenv(name);
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
