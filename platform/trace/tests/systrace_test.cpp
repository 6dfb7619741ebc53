/*
 * Exercises the trace writer only through its public calls: each test points PLATFORM_STATE_DIR at
 * a fresh scratch folder, calls sys_log, and reads trace.log back whole. It covers the line format
 * and file mode, refusal of a folder open to others, rotation at a bound taken from
 * PLATFORM_TRACE_MAX_BYTES, a removed file being created again, and batches that gather a thread's
 * lines into one write. Environment settings are process-wide, so a test that changes the bound
 * unsets it before it ends.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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
    // The trailing "\r\n\n" is dropped, and the two leading line ends and the inner one become
    // spaces, so the body is "  first second" and the line shows three spaces after "f:".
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

TEST(SysTrace, TheFileRotatesAtItsBoundAndKeepsOneOldFile)
{
    zntest::ScratchDir scratch;
    std::string state = scratch.file("rotating");
    setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
    // 8192 is SYS_TRACE_MIN_BYTES, the smallest bound accepted. With a three-digit i a line is
    // 8+2+3+4+10+60+1 = 88 bytes, so the file rotates about every 93 lines.
    setenv("PLATFORM_TRACE_MAX_BYTES", "8192", 1);
    ASSERT_EQ(sysTraceMaxBytes(), 8192u);

    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(sys_log(5, 7, 255, "s", i, "f", "line %04d %s", i, std::string(60, 'x').c_str()), 0);
        struct stat st;
        ASSERT_EQ(stat(sysTracePath().c_str(), &st), 0);
        // The size is checked after every call, because rotation must happen before the write that
        // would pass the bound, not after it.
        ASSERT_LE(static_cast<size_t>(st.st_size), 8192u) << "after line " << i;
    }
    std::string current = zntest::readWholeFile(sysTracePath());
    std::string old = zntest::readWholeFile(sysTracePath() + ".1");
    EXPECT_LE(old.size(), 8192u);
    // A file moves aside only when the next line would not fit, so the old file falls short of the
    // bound by less than one line of under 200 bytes.
    EXPECT_GT(old.size(), 8192u - 200);
    // Nothing between the old file and the current one is lost.
    size_t first = current.find("line ");
    ASSERT_NE(first, std::string::npos);
    // The current file's first line number is read here; the line before it must be in
    // trace.log.1, which shows that no line is lost across the last rotation.
    int firstNumber = std::atoi(current.c_str() + first + 5);
    char previous[32];
    std::snprintf(previous, sizeof previous, "line %04d", firstNumber - 1);
    EXPECT_NE(old.find(previous), std::string::npos);
    EXPECT_NE(current.find("line 0999"), std::string::npos);
    unsetenv("PLATFORM_TRACE_MAX_BYTES");
}

TEST(SysTrace, ABoundBelowTheLongestLineIsNotTaken)
{
    // "100" is below the minimum, "" and "-5" do not start with a digit, and "12abc" has text
    // after its number, so each one falls back to the default.
    for (const char* value : {"100", "", "12abc", "-5"}) {
        setenv("PLATFORM_TRACE_MAX_BYTES", value, 1);
        EXPECT_EQ(sysTraceMaxBytes(), SYS_TRACE_DEFAULT_MAX_BYTES) << value;
    }
    unsetenv("PLATFORM_TRACE_MAX_BYTES");
}

TEST(SysTrace, ARemovedFileIsCreatedAgain)
{
    zntest::ScratchDir scratch;
    setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    ASSERT_EQ(sys_log(5, 7, 255, "s", 1, "f", "before"), 0);
    // The open descriptor now names a file with no links. The next write sees st_nlink 0 and
    // reopens, so the new file holds only the later line.
    ASSERT_EQ(unlink(sysTracePath().c_str()), 0);
    ASSERT_EQ(sys_log(5, 7, 255, "s", 2, "f", "after"), 0);
    EXPECT_EQ(zntest::readWholeFile(sysTracePath()), "5 7 255 s:2 f: after\n");
}

TEST(SysTrace, ABatchWritesItsLinesInOrderWhenItEnds)
{
    zntest::ScratchDir scratch;
    setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    {
        SysTraceBatch batch;
        EXPECT_EQ(sys_log(5, 7, 255, "s", 1, "f", "IN port[%d]\r\n", 1), 0);
        {
            // The inner batch finds pending.open already set and records itself as nested, so its
            // end flushes nothing.
            SysTraceBatch inner;
            EXPECT_EQ(sys_log(5, 7, 255, "s", 2, "g", "inner"), 0);
        }
        EXPECT_EQ(sys_log(5, 7, 255, "s", 3, "f", "EXIT ret_code[%d]\r\n", 0), 0);
        struct stat st;
        EXPECT_NE(stat(sysTracePath().c_str(), &st), 0) << "nothing written before the outer batch ends";
    }
    EXPECT_EQ(zntest::readWholeFile(sysTracePath()),
              "5 7 255 s:1 f: IN port[1]\n"
              "5 7 255 s:2 g: inner\n"
              "5 7 255 s:3 f: EXIT ret_code[0]\n");
}

TEST(SysTrace, ABatchLargerThanItsRoomLosesNoLine)
{
    zntest::ScratchDir scratch;
    setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    std::string expected;
    {
        SysTraceBatch batch;
        for (int i = 0; i < 300; ++i) {
            // 300 lines of about 88 bytes overflow the 8192-byte buffer, so sys_log flushes part
            // of the batch early; order must still hold across those flushes.
            ASSERT_EQ(sys_log(5, 7, 255, "s", i, "f", "line %03d %s", i, std::string(60, 'x').c_str()), 0);
            char line[128];
            std::snprintf(line, sizeof line, "5 7 255 s:%d f: line %03d %s\n", i, i, std::string(60, 'x').c_str());
            expected += line;
        }
    }
    EXPECT_GT(expected.size(), SYS_TRACE_MIN_BYTES);
    EXPECT_EQ(zntest::readWholeFile(sysTracePath()), expected);
}

}  // namespace
