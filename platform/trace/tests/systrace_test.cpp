#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/trace/systrace.h"
#include "testing/spawned_process.h"

namespace {

TEST(SysTrace, EachCallIsOneLineWithItsNumbersSourceAndFunction)
{
    zntest::ScratchDir scratch;
    std::string state = scratch.file("state");
    setenv("PLATFORM_STATE_DIR", state.c_str(), 1);

    EXPECT_EQ(sys_log(5, 7, 255, "../src/kelto_api_eth", 120, "kelto_api_get_port_vid", "IN port[%d] \r\n", 2), 0);
    EXPECT_EQ(sys_log(5, 3, 1, "../src/kelto_api", 7, "f", "\n\nfirst\nsecond\r\n\n"), 0);
    EXPECT_EQ(sys_log(5, 7, 255, "../src/kelto_api", 8, "g", "EXIT \r\n"), 0);

    EXPECT_EQ(sysTracePath(), state + "/trace.log");
    EXPECT_EQ(zntest::readWholeFile(sysTracePath()),
              "5 7 255 ../src/kelto_api_eth:120 kelto_api_get_port_vid: IN port[2] \n"
              "5 3 1 ../src/kelto_api:7 f:   first second\n"
              "5 7 255 ../src/kelto_api:8 g: EXIT \n");
    struct stat st;
    ASSERT_EQ(stat(sysTracePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SysTrace, AStateFolderThatIsNotPrivateGetsNoTrace)
{
    zntest::ScratchDir scratch;
    std::string state = scratch.file("open");
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    ASSERT_EQ(chmod(state.c_str(), 0755), 0);
    setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
    EXPECT_EQ(sys_log(5, 7, 255, "s", 1, "f", "IN \r\n"), -1);
    struct stat st;
    EXPECT_NE(stat(sysTracePath().c_str(), &st), 0);
}

}  // namespace
