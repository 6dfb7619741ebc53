/*
 * Tests the SLIC layer's event thread. Init starts a thread that, after each device event, reads
 * hook state and reports it through config_.slic.event_cb. Here that callback is onSlicEvent,
 * which records each event's code, line and calling thread under gMutex for the test thread to
 * wait on. A failed line stays marked for the whole process, so those tests run in child processes
 * that report through their exit code.
 */
#include "device_fixture.h"
#include "media/tests/voice_config.h"
#include "media/voice/velcor_media_slic.h"
#include "testing/death_tests.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Seen {
    uint32_t event;
    uint32_t line;
    std::thread::id thread;
};

// The event thread writes these and the test thread reads them, always under gMutex. gArrived is
// signalled after each record.
std::mutex gMutex;
std::condition_variable gArrived;
std::vector<Seen> gSeen;

int onSlicEvent(libslic_event* event)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gSeen.push_back({event->event, event->line_id, std::this_thread::get_id()});
    gArrived.notify_all();
    return 0;
}

// Blocks, with no timeout, until at least n events are recorded. It returns a copy, so the caller
// reads it without the lock.
std::vector<Seen> waitForEvents(size_t n)
{
    std::unique_lock<std::mutex> lock(gMutex);
    gArrived.wait(lock, [n] { return gSeen.size() >= n; });
    return gSeen;
}

class VoiceSlicTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        voiceDefaults(&config_);
        config_.slic.event_cb = onSlicEvent;
        std::lock_guard<std::mutex> lock(gMutex);
        // The clear happens under the lock because a thread from an earlier test could otherwise
        // still be writing.
        gSeen.clear();
    }
    void TearDown() override
    {
        tavgw_media_slic_shutdown();
        DeviceTest::TearDown();
    }

    velcor_config config_;
};

TEST_F(VoiceSlicTest, HookChangeReachesTheCallbackOnTheEventThread)
{
    ASSERT_EQ(tavgw_media_slic_init(&config_), 0);
    EXPECT_EQ(tavgw_media_slic_line_is_ok(1), 1);
    EXPECT_EQ(tavgw_media_slic_line_is_ok(2), 1);
    EXPECT_EQ(tavgw_media_slic_line_is_ok(0), 0);

    // A hook read of 1 after event 11 is reported as off-hook. A read of 0 is reported as on-hook
    // (see below).
    pfSimSlicQueueHookReads(1, {1});
    pfSimSlicInjectEvents(1, {11});
    const std::vector<Seen> seen = waitForEvents(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, static_cast<uint32_t>(LIBSLIC_EVENT_OFF_HOOK));
    EXPECT_EQ(seen[0].line, 1u);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());

    pfSimSlicQueueHookReads(0, {0});
    pfSimSlicInjectEvents(0, {11});
    const std::vector<Seen> more = waitForEvents(2);
    EXPECT_EQ(more[1].event, static_cast<uint32_t>(LIBSLIC_EVENT_ON_HOOK));
    EXPECT_EQ(more[1].line, 0u);
    // Both events arrive on the same thread, which is not the test's own thread.
    EXPECT_EQ(more[1].thread, seen[0].thread);

    // Shutdown stops the thread before the library; a second one is harmless.
    EXPECT_EQ(tavgw_media_slic_shutdown(), 0);
    EXPECT_EQ(tavgw_media_slic_shutdown(), 0);
}

// A failed line stays marked for the life of the process: these run in a
// child process of their own, which reports through its exit code.
TEST_F(VoiceSlicTest, OneFailedLineLeavesTheOtherUsableAndTheThreadRunning)
{
    zntest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            pfSimSlicSetChipPresent(1, false);
            bool ok = tavgw_media_slic_init(&config_) == 0;
            ok = ok && tavgw_media_slic_line_is_ok(1) == 1 && tavgw_media_slic_line_is_ok(2) == 0;
            pfSimSlicQueueHookReads(0, {1});
            pfSimSlicInjectEvents(0, {11});
            const std::vector<Seen> seen = waitForEvents(1);
            ok = ok && seen[0].line == 0 && seen[0].event == LIBSLIC_EVENT_OFF_HOOK;
            tavgw_media_slic_shutdown();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VoiceSlicTest, BothLinesFailedStartsNoThread)
{
    zntest::useThreadsafeDeathTests();
    EXPECT_EXIT(
        {
            pfSimSlicSetChipPresent(0, false);
            pfSimSlicSetChipPresent(1, false);
            bool ok = tavgw_media_slic_init(&config_) == -1;
            ok = ok && tavgw_media_slic_line_is_ok(1) == 0 && tavgw_media_slic_line_is_ok(2) == 0;
            // Nothing waits on the device: an injected event stays pending.
            pfSimSlicInjectEvents(0, {11});
            ok = ok && pfSimSlicPendingBatches() == 1u && gSeen.empty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
