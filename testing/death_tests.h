#ifndef ZN_TESTING_DEATH_TESTS_H
#define ZN_TESTING_DEATH_TESTS_H

#include <gtest/gtest.h>

namespace zntest {

// A death test in a process with other threads runs its statement in a fresh
// copy of the test program ("threadsafe"). Under the emulator of a cross
// build (qemu-user) the test program cannot exec a copy of itself, whose
// format the kernel does not know, so the child is forked instead.
inline void useThreadsafeDeathTests()
{
#ifdef ZN_TEST_EMULATOR
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

}  // namespace zntest

#endif
