#ifndef ZN_PLATFORM_MIDWARE_TESTS_PROCESS_MIDWARE_STATE_FIXTURE_H
#define ZN_PLATFORM_MIDWARE_TESTS_PROCESS_MIDWARE_STATE_FIXTURE_H

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/midware/midwaredb.h"
#include "testing/spawned_process.h"

namespace midwaretest {

// The tables in a state folder of the test's own, inside a scratch folder;
// the process's connection is closed before and after, so each test opens
// its own.
class MidwareState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        state = scratch.file("state");
        setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
        midwareDbClose();
    }
    void TearDown() override { midwareDbClose(); }

    zntest::ScratchDir scratch;
    std::string state;
};

}  // namespace midwaretest

#endif
