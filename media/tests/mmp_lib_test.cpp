/*
 * Exercises the MMP library against the simulated devices from DeviceTest. It covers commands sent
 * with mmp_run_cmd, the start and stop cycle of mmp_init_library and mmp_shutdown_library, and
 * events passed from the event device to a registered callback. recordEvent runs on the library's
 * event thread and copies each event into gEvents under gMutex, then signals gDelivered, so a test
 * can block in waitForEvents until enough events have arrived. SetUp empties gEvents before every
 * test. Tests that install the callback reset it to nullptr at the end, so a later test's events
 * do not land in gEvents.
 */
#include "device_fixture.h"

#include "media/mmp/mmp_lib.h"
#include "platform/pfbytes.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Taken by recordEvent on the library's event thread and by the test thread whenever gEvents is
// read or cleared.
std::mutex gMutex;
std::condition_variable gDelivered;
// Each entry is one whole event of sizeof(mmp_event) raw bytes, kept in delivery order, so tests
// can compare it with eventBytes output.
std::vector<std::vector<uint8_t>> gEvents;

// Keeps a byte copy rather than the pointer, so later comparisons need nothing from the caller's
// buffer; returns 0 to the library.
int recordEvent(mmp_event* event)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const auto* bytes = reinterpret_cast<const uint8_t*>(event);
    gEvents.emplace_back(bytes, bytes + sizeof *event);
    // Notifying while the lock is held means a waiter that wakes already sees the new size.
    gDelivered.notify_all();
    return 0;
}

// Blocks until n events arrived (the test's time-out is CTest's).
std::vector<std::vector<uint8_t>> waitForEvents(size_t n)
{
    std::unique_lock<std::mutex> lock(gMutex);
    // The predicate form copes with spurious wake-ups and with events that arrived before the wait
    // began; the copy returned can hold more than n events.
    gDelivered.wait(lock, [n] { return gEvents.size() >= n; });
    return gEvents;
}

// Builds an event image: type in bytes 0 to 3, line in bytes 4 to 7, and byte i equal to i from
// offset 8 on. For example, eventBytes(5, 3) has 5 and 3 stored, then 8, 9, 10 and so on. Sizes
// under 8 stay all zero, and a size other than MMP_EVENT_SIZE gives a malformed event for the
// short-event test.
std::vector<uint8_t> eventBytes(uint32_t type, uint32_t line, size_t size = MMP_EVENT_SIZE)
{
    std::vector<uint8_t> e(size, 0);
    if (size >= 8) {
        pfStoreU32(e.data(), type);
        pfStoreU32(e.data() + 4, line);
    }
    for (size_t i = 8; i < size; ++i) {
        e[i] = static_cast<uint8_t>(i);
    }
    return e;
}

class MmpLibTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // Base setup comes first, so the simulated devices exist before any test touches the
        // library.
        DeviceTest::SetUp();
        std::lock_guard<std::mutex> lock(gMutex);
        gEvents.clear();
    }
};

TEST_F(MmpLibTest, CommandCarriesTheBlockAndReturnsTheDriverResult)
{
    ASSERT_EQ(mmp_init_library(), 0);
    mmp_cmd cmd{};
    cmd.code = 14;
    cmd.args[0] = 7;
    // The driver is told to answer code 14 with 5 and to write 1, 2, 3, 4 at offset 12 of the
    // command block. mmp_run_cmd must copy those four bytes from &cmd + 12 into reply and return
    // 5.
    pfSimMmpSetResult(14, 5);
    pfSimMmpSetReply(14, 12, {1, 2, 3, 4});
    uint8_t reply[4] = {};
    EXPECT_EQ(mmp_run_cmd(&cmd, reply, reinterpret_cast<uint8_t*>(&cmd) + 12, 4), 5);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    const std::vector<PfSimMmpCommand> seen = pfSimMmpCommands();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, 14u);
    // The simulator decodes args[0] under the name line, so 7 shows that the argument travelled in
    // the block.
    EXPECT_EQ(seen[0].values.at("line"), 7u);
}

TEST_F(MmpLibTest, IoctlFailureIsMinusOneAndCopiesNothing)
{
    ASSERT_EQ(mmp_init_library(), 0);
    pfSimMmpFailIoctl(14);
    // A reply is staged even though the ioctl fails, so the all-zero reply proves nothing is
    // copied on failure.
    pfSimMmpSetReply(14, 12, {9, 9, 9, 9});
    mmp_cmd cmd{};
    cmd.code = 14;
    uint8_t reply[4] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(mmp_run_cmd(&cmd, reply, reinterpret_cast<uint8_t*>(&cmd) + 12, 4), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("mmp_run_cmd("), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(MmpLibTest, IoctlFailurePrintsTheCommandCode)
{
    ASSERT_EQ(mmp_init_library(), 0);
    pfSimMmpFailIoctl(21);
    mmp_cmd cmd{};
    cmd.code = 21;
    testing::internal::CaptureStdout();
    // A null reply with length 0 is accepted, so only the failure path is under test here.
    EXPECT_EQ(mmp_run_cmd(&cmd, nullptr, nullptr, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(":  ioctl returned error: cmd: 21\n"), std::string::npos);
}

TEST_F(MmpLibTest, ReplyOutsideTheBlockIsRefused)
{
    ASSERT_EQ(mmp_init_library(), 0);
    mmp_cmd cmd{};
    cmd.code = 35;
    uint8_t reply[16] = {};
    auto* block = reinterpret_cast<uint8_t*>(&cmd);
    testing::internal::CaptureStdout();
    // The 16 bytes from 8 before the end of the block run 8 bytes past it. The second call names
    // reply itself as the source, which lies outside the block entirely.
    EXPECT_EQ(mmp_run_cmd(&cmd, reply, block + MMP_CMD_SIZE - 8, 16), -1);
    EXPECT_EQ(mmp_run_cmd(&cmd, reply, reply, 4), -1);
    testing::internal::GetCapturedStdout();
    // Both refusals happen before any request reaches the driver.
    EXPECT_TRUE(pfSimMmpCommands().empty());
    // Sixteen bytes ending exactly at the end of the block are accepted and run the command.
    EXPECT_EQ(mmp_run_cmd(&cmd, reply, block + MMP_CMD_SIZE - 16, 16), 0);
}

TEST_F(MmpLibTest, CommandBeforeStartFails)
{
    mmp_cmd cmd{};
    cmd.code = 8;
    testing::internal::CaptureStdout();
    // Without mmp_init_library, the call fails with the same ioctl message and nothing reaches the
    // driver.
    EXPECT_EQ(mmp_run_cmd(&cmd, nullptr, nullptr, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ioctl returned error: cmd: 8"), std::string::npos);
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

TEST_F(MmpLibTest, SecondStartDoesNotReopen)
{
    ASSERT_EQ(mmp_init_library(), 0);
    // Starting twice opens nothing more, and one shutdown then closes both devices, so starts are
    // not counted.
    EXPECT_EQ(mmp_init_library(), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP), 1);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 1);
    mmp_shutdown_library();
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 0);
    // A shutdown of an already stopped library must be tolerated.
    mmp_shutdown_library();
}

TEST_F(MmpLibTest, MissingDeviceLeavesEverythingClosed)
{
    const struct {
        PfDeviceName missing;
        const char* name;
    } cases[] = {{PF_DEVICE_MMP_EVENT, "mmpevent"}, {PF_DEVICE_MMP, "mmpdev"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reinstalling the simulator gives each case fresh devices and open counts.
        pfDevSimInstall();
        pfDevSimSetPresent(c.missing, false);
        testing::internal::CaptureStdout();
        EXPECT_EQ(mmp_init_library(), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("mmp_init_device("), std::string::npos);
        // The message names the missing device's path under the fixture directory.
        EXPECT_NE(out.find(std::string("unable to open device ") + (dir_ / c.name).string()), std::string::npos) << out;
        EXPECT_NE(out.find(":  unable to initialize devices\n"), std::string::npos);
        // Neither device stays open when either one is missing.
        EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP), 0);
        EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 0);
        // Not started: the next start tries again.
        pfDevSimSetPresent(c.missing, true);
        EXPECT_EQ(mmp_init_library(), 0);
        mmp_shutdown_library();
    }
}

TEST_F(MmpLibTest, EventsReachTheCallbackOnTheEventThread)
{
    mmp_set_event_callback(recordEvent);
    ASSERT_EQ(mmp_init_library(), 0);
    pfSimMmpInjectEvent(eventBytes(0, 1));
    pfSimMmpInjectEvent(eventBytes(5, 3));
    const std::vector<std::vector<uint8_t>> got = waitForEvents(2);
    ASSERT_EQ(got.size(), 2u);
    // Events reach the callback in injection order with every byte intact.
    EXPECT_EQ(got[0], eventBytes(0, 1));
    EXPECT_EQ(got[1], eventBytes(5, 3));
    mmp_set_event_callback(nullptr);
}

TEST_F(MmpLibTest, ShortEventIsReportedAndDropped)
{
    mmp_set_event_callback(recordEvent);
    ASSERT_EQ(mmp_init_library(), 0);
    testing::internal::CaptureStdout();
    // An event of 100 bytes instead of MMP_EVENT_SIZE is reported with the byte count read and is
    // dropped. The full event after it is still delivered, so the thread keeps running.
    pfSimMmpInjectEvent(eventBytes(1, 0, 100));
    pfSimMmpInjectEvent(eventBytes(2, 0));
    const std::vector<std::vector<uint8_t>> got = waitForEvents(1);
    // Stopping the library before ending the capture keeps the event thread from printing while
    // stdout is restored.
    mmp_shutdown_library();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], eventBytes(2, 0));
    EXPECT_NE(out.find("mmp_handle_event("), std::string::npos) << out;
    EXPECT_NE(out.find(":  unable to read event: ret=100\n"), std::string::npos) << out;
    mmp_set_event_callback(nullptr);
}

TEST_F(MmpLibTest, EventsWithoutCallbackAreConsumed)
{
    ASSERT_EQ(mmp_init_library(), 0);
    pfSimMmpInjectEvent(eventBytes(3, 0));
    // An empty pending queue shows the event thread read the event even though no callback was
    // set.
    while (pfSimMmpPendingEvents() != 0) {
        std::this_thread::yield();
    }
    mmp_shutdown_library();
    std::lock_guard<std::mutex> lock(gMutex);
    // SetUp cleared gEvents and recordEvent was never installed here, so it must still be empty.
    EXPECT_TRUE(gEvents.empty());
}

// The event thread waits in select() with a one-second time-out; stopping
// the library ends it (the join returns) and closes both devices.
TEST_F(MmpLibTest, ShutdownStopsAWaitingEventThread)
{
    ASSERT_EQ(mmp_init_library(), 0);
    mmp_shutdown_library();
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 0);
    // A restart after shutdown opens the event device again, so the shutdown fully reset the
    // started state.
    ASSERT_EQ(mmp_init_library(), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 1);
}

} // namespace
