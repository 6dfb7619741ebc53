/*
 * Tests the SLIC line-control library against a simulated device. Each test starts from a freshly
 * initialised library with the simulator's call log cleared. It makes library calls and compares
 * the requests the simulator recorded, kept as text such as "10 line=1 line_feed=2", with the
 * expected ones. Failures are produced by arming the simulator to fail one request code, and error
 * text is checked by capturing stderr around the call. Out-of-range line ids and unknown states
 * are answered with -1, and where the log is checked, no request reaches the device.
 */
#include "device_fixture.h"
#include "slic_helpers.h"

#include "media/slic/slicdrv.h"

namespace {

// The setup runs DeviceTest's setup, then initialises the library with the helper parameters. A
// failed init stops the test before any check can run against an uninitialised library.
class SlicOpsTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        libslic_params params = slicParams();
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        // Clearing after init means each test sees only the requests its own calls make, not the
        // ones libslic_init sent.
        pfSimSlicClearCalls();
    }
};

TEST_F(SlicOpsTest, LineStatesMapToLineFeeds)
{
    const std::pair<int, int> states[] = {{1, 2}, {2, 6}, {3, 1}, {4, 5}, {5, 4}};
    for (const auto& [state, feed] : states) {
        // Clearing inside the loop makes each comparison see exactly one request.
        pfSimSlicClearCalls();
        EXPECT_EQ(libslic_set_line_state(1, state), 0);
        EXPECT_EQ(slicRequests(), std::vector<std::string>{"10 line=1 line_feed=" + std::to_string(feed)});
    }
    pfSimSlicClearCalls();
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_set_line_state(0, 6), -1);
    EXPECT_EQ(libslic_set_line_state(2, 1), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR  Unsupported line state 6"), std::string::npos);
    EXPECT_NE(err.find("ERROR  Unsupported line_id 2"), std::string::npos);
    // Neither refused call may send anything to the device.
    EXPECT_TRUE(slicRequests().empty());

    // Arms request 10 to fail. The call then answers 42, the device's result, instead of -1.
    pfSimSlicFail({10, 0, -1, 42, false});
    EXPECT_EQ(libslic_set_line_state(0, 1), 42);
}

TEST_F(SlicOpsTest, RingingIsBestEffort)
{
    // Status 1 is sent as operation 5 and status 0 as operation 6, both under request 6, as the
    // next check shows.
    EXPECT_EQ(libslic_set_ring_status(0, 1), 0);
    EXPECT_EQ(libslic_set_ring_status(1, 0), 0);
    EXPECT_EQ(slicRequests(), (std::vector<std::string>{"6 line=0 operation=5", "6 line=1 operation=6"}));
    // The ring request is armed to fail in two different ways, and the call still answers 0 each
    // time. Only an out-of-range line, -1 or 40, gets -1.
    pfSimSlicFail({6, -1, -1, 9, false});
    EXPECT_EQ(libslic_set_ring_status(0, 1), 0);
    pfSimSlicFail({6, -1, -1, 0, true});
    EXPECT_EQ(libslic_set_ring_status(1, 1), 0);
    EXPECT_EQ(libslic_set_ring_status(-1, 1), -1);
    EXPECT_EQ(libslic_set_ring_status(40, 1), -1);
}

TEST_F(SlicOpsTest, OnHookTransmissionAndItsFailure)
{
    // Enabling on-hook transmission is sent as line_feed 2 on the line, the same request that line
    // state 1 produces above.
    EXPECT_EQ(libslic_enable_on_hook_transmisson(1), 0);
    EXPECT_EQ(slicRequests(), std::vector<std::string>{"10 line=1 line_feed=2"});
    pfSimSlicFail({10, 1, 2, 3, false});
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_enable_on_hook_transmisson(1), 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to enable on hook transmission for line: 1"),
              std::string::npos);
    EXPECT_EQ(libslic_enable_on_hook_transmisson(5), -1);
}

TEST_F(SlicOpsTest, PhoneLedStates)
{
    // LED states 0 to 2 are each sent unchanged as request 15.
    for (int state = 0; state <= 2; ++state) {
        EXPECT_EQ(libslic_set_phone_led(0, state), 0);
    }
    EXPECT_EQ(slicRequests(), (std::vector<std::string>{"15 led=0 line=0", "15 led=1 line=0", "15 led=2 line=0"}));
    pfSimSlicClearCalls();
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_set_phone_led(0, 3), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR  Unsupported phone_led state 3"), std::string::npos);
    EXPECT_EQ(libslic_set_phone_led(3, 0), -1);
    EXPECT_TRUE(slicRequests().empty());
    pfSimSlicFail({15, 1, -1, 8, false});
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_set_phone_led(1, 2), 8);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to set_phone_led for line: 1"), std::string::npos);
}

TEST_F(SlicOpsTest, HookStateKeptFromInitialisation)
{
    libslic_shutdown();
    pfSimSlicSetHook(1, true);
    libslic_params params = slicParams();
    uint32_t failed = 0;
    ASSERT_EQ(libslic_init(&params, &failed), 0);
    // The hook value starts at 9, so a call that left it untouched would show.
    uint8_t hook = 9;
    EXPECT_EQ(libslic_get_hook_state(0, &hook), 0);
    EXPECT_EQ(hook, 0);
    EXPECT_EQ(libslic_get_hook_state(1, &hook), 0);
    EXPECT_EQ(hook, 1);
    // A null output pointer is accepted and still answers 0.
    EXPECT_EQ(libslic_get_hook_state(1, nullptr), 0);
    EXPECT_EQ(libslic_get_hook_state(2, &hook), -1);
    EXPECT_EQ(libslic_get_hook_state(-1, &hook), -1);
}

// The ring voltage set here is only sent at the next init, as "5 kind=0 line=0 value=N". Values 0
// to 3 are kept. Both 7 and -4 become 2, even right after 3 was kept, so an unknown value does not
// fall back to the previous one.
TEST_F(SlicOpsTest, RingVoltageKeepsOnlyKnownValues)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 2}, {-4, 2}};
    // The voltage status is set to 1 for the loop. It is put back to 0, with ring voltage 2, at
    // the end so the setting does not carry into later tests.
    libslic_set_voltage_status(1);
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(libslic_set_ring_voltage(given), 0);
        // Shutdown and init are needed because the voltage only reaches the device during init.
        libslic_shutdown();
        pfSimSlicClearCalls();
        libslic_params params = slicParams();
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        const std::vector<std::string> seq = slicRequests();
        // A search is used instead of comparing the whole sequence, because init sends other
        // requests as well. The streamed value labels which case failed.
        EXPECT_NE(std::find(seq.begin(), seq.end(), "5 kind=0 line=0 value=" + std::to_string(kept)), seq.end()) << given;
    }
    libslic_set_voltage_status(0);
    libslic_set_ring_voltage(2);
}

// After shutdown, the channel operation and the register read answer -1, get_event answers 0 and
// wait_event answers 1. The error names the device path, and no request reaches the simulator.
TEST_F(SlicOpsTest, WrappersOnAClosedDeviceFailQuietly)
{
    libslic_shutdown();
    testing::internal::CaptureStderr();
    EXPECT_EQ(slicdrv_channel_operation(0, SI_CHANNEL_OP_RING_ON), -1);
    slicdrv_event_batch batch;
    EXPECT_EQ(slicdrv_get_event(&batch), 0);
    EXPECT_EQ(slicdrv_wait_event(), 1);
    uint8_t value = 0;
    EXPECT_EQ(slicdrv_register_read(0, 0, &value), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR  Device /dev/slicdrv is not accessible"), std::string::npos);
    EXPECT_TRUE(slicRequests().empty());
}

TEST_F(SlicOpsTest, IoctlFailureNamesTheRequest)
{
    // Request 12 is armed to fail. The loopback wrapper answers -1 and names its ioctl in stderr,
    // and the request is still recorded with its line and mode.
    pfSimSlicFail({12, -1, -1, 0, true});
    testing::internal::CaptureStderr();
    EXPECT_EQ(slicdrv_channel_loopback(0, 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR  ioctl(SLICDRV_MOD_IOX_CHAN_LOOPBACK) failed"),
              std::string::npos);
    EXPECT_EQ(slicRequests(), std::vector<std::string>{"12 line=0 mode=1"});
}

} // namespace
