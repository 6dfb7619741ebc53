/*
 * Tests how the SLIC library handles events from the simulated line chip device.
 * libslic_handle_event fetches event batches, reads hook states and calls the handler; the tests
 * also cover slicdrv_wait_event polling, a select loop on the device descriptor, and
 * libslic_call_event_handler before and after shutdown. SetUp empties the recorded events, then
 * starts the library with two lines and recordEvent as the handler. It then clears the simulator's
 * call log, so each test sees only its own requests. recordEvent and events share gEvents under
 * gEventsMutex, because the select-loop test delivers on another thread.
 */
#include "device_fixture.h"
#include "slic_helpers.h"

#include "media/slic/slicdrv.h"
#include "platform/devices/pfdevice.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::mutex gEventsMutex;
std::vector<std::pair<uint32_t, uint32_t>> gEvents;

int recordEvent(libslic_event* event)
{
    std::lock_guard<std::mutex> lock(gEventsMutex);
    // Only the event kind and the line are kept, as (event, line_id) pairs in delivery order.
    gEvents.emplace_back(event->event, event->line_id);
    return 0;
}

std::vector<std::pair<uint32_t, uint32_t>> events()
{
    std::lock_guard<std::mutex> lock(gEventsMutex);
    // Returns a copy, so callers can compare it without holding the lock.
    return gEvents;
}

class SlicEventTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        {
            std::lock_guard<std::mutex> lock(gEventsMutex);
            gEvents.clear();
        }
        libslic_params params = slicParams(2, 3, 2, 0, recordEvent);
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        // Clearing after init drops the start-up requests from the log that slicRequests reads.
        pfSimSlicClearCalls();
    }
};

TEST_F(SlicEventTest, EveryHookChangeReportsTheStateReadThen)
{
    pfSimSlicQueueHookReads(1, {1, 0});
    pfSimSlicInjectEvents(1, {5, 11, 11});
    EXPECT_EQ(libslic_handle_event(libslic_get_file_descriptor()), 0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{LIBSLIC_EVENT_OFF_HOOK, 1}, {LIBSLIC_EVENT_ON_HOOK, 1}};
    EXPECT_EQ(events(), expected);
    // One batch fetched, then the empty answer; the hook status read per code 11.
    EXPECT_EQ(slicRequests(), (std::vector<std::string>{"8 unused0=0 unused12=0", "11 line=1", "11 line=1",
                                                         "8 unused0=0 unused12=0"}));
    // The 9 is a sentinel; the library keeps the last state read, which is on-hook (0).
    uint8_t hook = 9;
    EXPECT_EQ(libslic_get_hook_state(1, &hook), 0);
    EXPECT_EQ(hook, 0);
    EXPECT_EQ(pfSimSlicPendingBatches(), 0u);
}

TEST_F(SlicEventTest, AllQueuedBatchesAreDrained)
{
    pfSimSlicSetHook(0, true);
    pfSimSlicInjectEvents(0, {11});
    pfSimSlicInjectEvents(1, {11});
    // One call handles both queued batches, in order, before returning.
    EXPECT_EQ(libslic_handle_event(libslic_get_file_descriptor()), 0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{LIBSLIC_EVENT_OFF_HOOK, 0}, {LIBSLIC_EVENT_ON_HOOK, 1}};
    EXPECT_EQ(events(), expected);
}

TEST_F(SlicEventTest, DriverCountIsBoundedByTheBatchSlots)
{
    // The batch has 32 codes while the driver reports a count of 200; only 32 handler calls
    // result, so the count is capped by the slots.
    pfSimSlicInjectEvents(0, std::vector<uint32_t>(32, 11), 200);
    EXPECT_EQ(libslic_handle_event(libslic_get_file_descriptor()), 0);
    EXPECT_EQ(events().size(), 32u);
}

TEST_F(SlicEventTest, ForeignDescriptorIsRejected)
{
    pfSimSlicInjectEvents(0, {11});
    testing::internal::CaptureStderr();
    // A descriptor that is not the library's is refused before anything is fetched, so the batch
    // stays queued.
    EXPECT_EQ(libslic_handle_event(libslic_get_file_descriptor() + 100), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR  fd: "), std::string::npos);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pfSimSlicPendingBatches(), 1u);
}

TEST_F(SlicEventTest, FailedEventFetchEndsHandlingQuietly)
{
    pfSimSlicInjectEvents(0, {11});
    // Makes request 8, the batch fetch seen in the first test's log, fail; handling still returns
    // 0, logs the failed ioctl and reports nothing.
    pfSimSlicFail({8, -1, -1, 0, true});
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_handle_event(libslic_get_file_descriptor()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ioctl(SLICDRV_MOD_IOX_GET_EVENT) failed"), std::string::npos);
    EXPECT_TRUE(events().empty());
}

TEST_F(SlicEventTest, PollSeesPendingEvents)
{
    // The call gives 1 while nothing is pending and 0 once events wait; after handling, it returns
    // to 1.
    EXPECT_EQ(slicdrv_wait_event(), 1);
    pfSimSlicInjectEvents(0, {11});
    EXPECT_EQ(slicdrv_wait_event(), 0);
    libslic_handle_event(libslic_get_file_descriptor());
    EXPECT_EQ(slicdrv_wait_event(), 1);
}

// An event thread like the media layer's: select() on the device wakes
// when the simulated driver has events, and the handler runs on it.
TEST_F(SlicEventTest, InjectedEventWakesASelectLoop)
{
    const int fd = libslic_get_file_descriptor();
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop.load()) {
            fd_set readable;
            fd_set except;
            FD_ZERO(&readable);
            FD_ZERO(&except);
            FD_SET(fd, &readable);
            FD_SET(fd, &except);
            // A 50 ms time-out makes the loop recheck stop regularly, so join does not hang.
            timeval timeout{0, 50000};
            // The descriptor is watched for both readable and exception states, and either one
            // triggers handling.
            if (pfDevSelect(fd + 1, &readable, nullptr, &except, &timeout) > 0) {
                libslic_handle_event(fd);
            }
        }
    });
    pfSimSlicSetHook(1, true);
    pfSimSlicInjectEvents(1, {11});
    // Spins until the handler, running on the loop thread, has recorded the event.
    while (events().empty()) {
        std::this_thread::yield();
    }
    stop.store(true);
    loop.join();
    EXPECT_EQ(events(), (std::vector<std::pair<uint32_t, uint32_t>>{{LIBSLIC_EVENT_OFF_HOOK, 1}}));
}

TEST_F(SlicEventTest, NoHandlerMeansNoDelivery)
{
    libslic_event event{LIBSLIC_EVENT_OFF_HOOK, 0, 0};
    testing::internal::CaptureStdout();
    // With the handler installed, the call returns 0, prints its trace line and records one event.
    EXPECT_EQ(libslic_call_event_handler(&event), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("*** libslic_call_event_handler --- event_handler ***"),
              std::string::npos);
    libslic_shutdown();
    testing::internal::CaptureStdout();
    // After shutdown, the call returns -1 and reports the initialised flag as 0; the event count
    // stays at 1, so nothing more was delivered.
    EXPECT_EQ(libslic_call_event_handler(&event), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("libslic_initialized=0"), std::string::npos);
    EXPECT_EQ(events().size(), 1u);
}

} // namespace
