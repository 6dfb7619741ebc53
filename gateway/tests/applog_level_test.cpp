/*
 * Checks which severities each application log level lets through and which road they take. Error,
 * warning, info and debug go to the toolkit log; detail goes to the sink. logEverySeverity emits
 * one line per severity, so the counts on each road can be compared level by level. The guard
 * tests install a sink that logs from inside itself and expect that nested line to be dropped,
 * both without and with the key from velcor_log_init.
 */
#include <thread>

#include "gateway/tests/applog_fixture.h"

namespace {

class AppLogLevel : public AppLogCapture {};

void logEverySeverity()
{
    VELCOR_LOG_ERROR("e");
    VELCOR_LOG_WARNING("w");
    VELCOR_LOG_INFO("i");
    VELCOR_LOG_DEBUG("d");
    VELCOR_LOG_DETAIL("t");
}

struct LevelCase {
    int32_t level;
    size_t toolkit;
    size_t detail;
};

TEST_F(AppLogLevel, CurrentLevelDecidesWhichSitesWrite)
{
    // Traced: at 6 all four toolkit sites and the detail site write; at 5 debug stops and detail
    // stops; at 2 only error and warning write; at 1 only error; at 0 nothing.
    const LevelCase cases[] = {{6, 4, 1}, {5, 3, 0}, {2, 2, 0}, {1, 1, 0}, {0, 0, 0}};
    for (const LevelCase& c : cases) {
        toolkitLines.clear();
        sinkLines.clear();
        velcor_log_set_level(c.level);
        logEverySeverity();
        EXPECT_EQ(toolkitLines.size(), c.toolkit) << "level " << c.level;
        EXPECT_EQ(sinkLines.size(), c.detail) << "level " << c.level;
    }
}

TEST_F(AppLogLevel, OrdinaryRoadMapsSeverityToToolkitBitAndWritesNoTime)
{
    velcor_log_set_level(6);
    logEverySeverity();
    ASSERT_EQ(toolkitLines.size(), 4u);
    EXPECT_EQ(toolkitLines[0].mask, ZN_LOG_ERROR);
    EXPECT_EQ(toolkitLines[1].mask, ZN_LOG_WARNING);
    // Info and debug both map to the same toolkit bit.
    EXPECT_EQ(toolkitLines[2].mask, ZN_LOG_INFO3);
    EXPECT_EQ(toolkitLines[3].mask, ZN_LOG_INFO3);
    // The initial mask: tag in 14 columns after a blank, two blanks, line feed.
    std::string expected = "          ERROR  logEverySeverity(";
    EXPECT_EQ(toolkitLines[0].text.substr(0, expected.size()), expected);
    EXPECT_EQ(toolkitLines[0].text.substr(toolkitLines[0].text.size() - 5), "): e\n");
}

TEST_F(AppLogLevel, MessageLevelMappingAndOutOfRange)
{
    // Indexed by message level 0 to 12; levels 5, 6 and 11 share bit 2048.
    const uint32_t bits[13] = {1, 2, 4, 8, 16, 2048, 2048, 128, 256, 512, 1024, 2048, 4096};
    // Level 20 lets every message through and mask 0 leaves the bare text, so only the bit mapping
    // is under test.
    velcor_log_set_level(20);
    velcor_log_set_prefix_mask(0);
    for (int32_t level = 0; level <= 12; ++level) {
        toolkitLines.clear();
        velcor_log_msg_level = level;
        velcor_log_print("X", "m%d", level);
        ASSERT_EQ(toolkitLines.size(), 1u) << level;
        EXPECT_EQ(toolkitLines[0].mask, bits[level]);
        EXPECT_EQ(toolkitLines[0].text, "m" + std::to_string(level));
    }
    toolkitLines.clear();
    // Levels just outside 0 to 12, on either side, write nothing.
    velcor_log_msg_level = 13;
    velcor_log_print("X", "m");
    velcor_log_msg_level = -1;
    velcor_log_print("X", "m");
    EXPECT_TRUE(toolkitLines.empty());
}

TEST_F(AppLogLevel, OrdinaryRoadWithoutToolkitLogWritesNothingAndDoesNotCrash)
{
    znLogSetDefault(nullptr);
    velcor_log_set_level(6);
    VELCOR_LOG_ERROR("nowhere %d", 1);
    EXPECT_TRUE(toolkitLines.empty());
}

int reenteringSink(int32_t level, const char* line, int32_t length)
{
    // This nested line is expected to be dropped. Only the outer line reaches the capture, and the
    // level is left at 6.
    VELCOR_LOG_DETAIL("from the sink");
    return AppLogCapture::captureSinkForTest(level, line, length);
}

class AppLogGuard : public AppLogCapture {};

TEST_F(AppLogGuard, LogFromInsideTheWriterIsDroppedWithAndWithoutKey)
{
    velcor_log_set_level(6);
    velcor_log_set_sink(reenteringSink);
    VELCOR_LOG_DETAIL("outer");
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_NE(sinkLines[0].line.find("outer"), std::string::npos);
    EXPECT_EQ(velcor_log_get_level(), 6);

    // A second init also returns 0. The key is deleted at the end so that later tests start
    // without it.
    ASSERT_EQ(velcor_log_init(), 0);
    EXPECT_EQ(velcor_log_init(), 0);
    sinkLines.clear();
    VELCOR_LOG_DETAIL("keyed");
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_NE(sinkLines[0].line.find("keyed"), std::string::npos);
    velcor_log_key_delete();
}

TEST_F(AppLogGuard, KeyedGuardLetsOtherThreadsLogConcurrently)
{
    ASSERT_EQ(velcor_log_init(), 0);
    velcor_log_set_level(6);
    constexpr int threads = 4;
    constexpr int perThread = 50;
    // Four threads log at once and every line must be written, so one thread's write does not drop
    // another's. captureSink's mutex keeps the vector whole meanwhile.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                VELCOR_LOG_DETAIL("thread %d line %d", t, i);
        });
    for (std::thread& w : workers)
        w.join();
    velcor_log_key_delete();
    // 4 threads times 50 lines gives 200 sink lines.
    EXPECT_EQ(sinkLines.size(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(velcor_log_get_level(), 6);
}

}  // namespace
