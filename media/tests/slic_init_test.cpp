#include "device_fixture.h"
#include "slic_helpers.h"

#include "media/slic/slicdrv.h"

#include <fcntl.h>

namespace {

using SlicInitTest = DeviceTest;

// Five request-5 entries per line, in kind order 9, 0, 4, 1, 11. Only kind 0 carries the ring
// value and only kind 11 carries the PCM value.
std::vector<std::string> setupOf(int line, int ring, int pcm)
{
    const std::string l = std::to_string(line);
    return {"5 kind=9 line=" + l + " value=0", "5 kind=0 line=" + l + " value=" + std::to_string(ring),
            "5 kind=4 line=" + l + " value=0", "5 kind=1 line=" + l + " value=0",
            "5 kind=11 line=" + l + " value=" + std::to_string(pcm)};
}

std::vector<std::string> fullSequence(int ring, int pcm, int slot1)
{
    std::vector<std::string> seq = {
        "9 address=0 channel=0 read=0 value=0 zero16=0 zero4=0",
        "9 address=0 channel=1 read=0 value=0 zero16=0 zero4=0",
        "1 chip=0 operation=0",
        "1 chip=1 operation=0",
        "2 device=0 operation=0",
        "2 device=1 operation=0",
        "4 device=0 line=0 operation=0",
        "4 device=0 line=0 operation=3",
        "4 device=1 line=1 operation=0",
        "4 device=1 line=1 operation=3",
        "1 chip=0 operation=2",
        "1 chip=1 operation=2",
        "6 line=0 operation=0",
        "6 line=1 operation=0",
        "15 led=0 line=0",
        "15 led=0 line=1",
        "3 operation=0",
        "15 led=1 line=0",
        "15 led=1 line=1",
        "3 operation=2",
    };
    for (int line = 0; line < 2; ++line) {
        for (const std::string& s : setupOf(line, ring, pcm)) {
            seq.push_back(s);
        }
    }
    const std::string s1 = std::to_string(slot1);
    const std::vector<std::string> tail = {
        "7 line=0 rx_slot=1 tx_slot=1",
        "7 line=1 rx_slot=" + s1 + " tx_slot=" + s1,
        "10 line=0 line_feed=1",
        "10 line=1 line_feed=1",
        "6 line=0 operation=15",
        "6 line=1 operation=15",
        "6 line=0 operation=16",
        "6 line=1 operation=16",
        "11 line=0",
        "11 line=1",
    };
    seq.insert(seq.end(), tail.begin(), tail.end());
    return seq;
}

TEST_F(SlicInitTest, BothLinesRunTheWholeSequenceInOrder)
{
    libslic_params params = slicParams();
    uint32_t failed = 0;
    EXPECT_EQ(libslic_init(&params, &failed), 0);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(slicRequests(), fullSequence(3, 1, 17));
    EXPECT_GE(libslic_get_file_descriptor(), 0);
    // The device must be opened read-write and non-blocking.
    EXPECT_EQ(pfDevSimFlags(PF_DEVICE_SLIC) & (O_ACCMODE | O_NONBLOCK), O_RDWR | O_NONBLOCK);
}

TEST_F(SlicInitTest, SampleSizeOneGivesSlotNineForLineOne)
{
    libslic_params params = slicParams(2, 3, 1);
    uint32_t failed = 0;
    EXPECT_EQ(libslic_init(&params, &failed), 0);
    EXPECT_EQ(slicRequests(), fullSequence(3, 1, 9));
}

TEST_F(SlicInitTest, CodecAndRingVoltageReachTheChannelSetup)
{
    struct Case {
        int32_t codec;
        int voltageStatus;
        int ringVoltage;
        int expectedPcm;
        int expectedRing;
    } cases[] = {
        {0, 0, 2, 1, 3}, {1, 0, 2, 0, 3}, {2, 1, 7, 2, 2}, {3, 1, 1, 3, 1}, {9, 1, 0, 1, 0}, {-1, 1, 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        pfSimSlicClearCalls();
        libslic_set_voltage_status(c.voltageStatus);
        libslic_set_ring_voltage(c.ringVoltage);
        libslic_params params = slicParams(2, 3, 2, c.codec);
        uint32_t failed = 0;
        EXPECT_EQ(libslic_init(&params, &failed), 0);
        EXPECT_EQ(slicRequests(), fullSequence(c.expectedRing, c.expectedPcm, 17));
        // Shutting down is needed so the next init sends its requests again; a second init on a
        // started library sends nothing.
        libslic_shutdown();
    }
    // Restores status 0 and voltage 2, the settings under which the other tests expect ring value
    // 3.
    libslic_set_voltage_status(0);
    libslic_set_ring_voltage(2);
}

TEST_F(SlicInitTest, AbsentChipIsDroppedAndTheOtherLineGoesOn)
{
    pfSimSlicSetChipPresent(1, false);
    libslic_params params = slicParams();
    uint32_t failed = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(libslic_init(&params, &failed), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, 2u);
    EXPECT_NE(out.find("## SLIC CHIP COMMUNICATION (line id=1) is ERROR ! ##"), std::string::npos);
    EXPECT_NE(out.find("## SLIC BITMAP = 0x1 (AUTO MODIFIED) ##"), std::string::npos);

    const std::vector<std::string> seq = slicRequests();
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq[2], "15 led=2 line=1");
    EXPECT_EQ(seq[3], "1 chip=0 operation=0");
    for (size_t i = 3; i < seq.size(); ++i) {
        EXPECT_EQ(seq[i].find("line=1"), std::string::npos) << seq[i];
        EXPECT_EQ(seq[i].find("chip=1"), std::string::npos) << seq[i];
    }
    EXPECT_EQ(seq.back(), "11 line=0");
    // The dropped line is no longer a valid line.
    EXPECT_EQ(libslic_set_phone_led(1, LIBSLIC_PHONE_LED_ON), -1);
    EXPECT_EQ(libslic_set_phone_led(0, LIBSLIC_PHONE_LED_ON), 0);
}

TEST_F(SlicInitTest, NoChipAtAllFailsBothLines)
{
    pfSimSlicSetChipPresent(0, false);
    pfSimSlicSetChipPresent(1, false);
    libslic_params params = slicParams();
    uint32_t failed = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(libslic_init(&params, &failed), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("## SLIC BITMAP = 0x0 (AUTO MODIFIED) ##"), std::string::npos);
    // Both line bits are set, and only the probe and LED request for each channel are sent; there
    // are no hook reads.
    EXPECT_EQ(failed, 3u);
    const std::vector<std::string> expected = {
        "9 address=0 channel=0 read=0 value=0 zero16=0 zero4=0", "15 led=2 line=0",
        "9 address=0 channel=1 read=0 value=0 zero16=0 zero4=0", "15 led=2 line=1"};
    EXPECT_EQ(slicRequests(), expected);

    // Initialised even though it failed: a second start sends nothing.
    pfSimSlicClearCalls();
    uint32_t again = 0;
    EXPECT_EQ(libslic_init(&params, &again), 0);
    EXPECT_TRUE(slicRequests().empty());
}

TEST_F(SlicInitTest, EachFailingStepGivesItsCodeAndEndsTheSequence)
{
    struct Case {
        PfSimSlicFailure failure;
        int code;
        uint32_t failed;
        const char* message;
        const char* lastRequestBeforeHooks;
    } cases[] = {
        {{1, 0, 0, 4, false}, -2, 1, "slicdrv_control_interface (SI_IF_CREATE) failed (status=4) (i=0)", "1 chip=1 operation=0"},
        {{2, 1, 0, 5, false}, -3, 2, "slicdrv_device_init (SI_DEVICE_CREATE) failed (status=5) (i=1)", "2 device=1 operation=0"},
        {{4, 1, 3, 6, false}, -4, 2, "slicdrv_channel_init (SI_CHANNEL_SW_INIT) failed (line=1, status=6)", "4 device=1 line=1 operation=3"},
        {{4, 0, 0, 6, false}, -4, 1, "slicdrv_channel_init (SI_CHANNEL_CREATE) failed (line=0, status=6)", "4 device=1 line=1 operation=3"},
        {{6, 0, 0, 7, false}, -6, 1, "slicdrv_channel_operation (SI_CHANNEL_OP_RESET) failed (status=7)", "6 line=1 operation=0"},
        {{3, -1, 0, 8, false}, -7, 3, "slicdrv_channel_all (SI_CHANNEL_ALL_INIT) failed (status=8)", "3 operation=0"},
        {{3, -1, 2, 9, false}, -8, 3, "slicdrv_channel_all (SI_CHANNEL_ALL_LBCAL) failed (status=9)", "3 operation=2"},
        {{7, 1, -1, 10, false}, -10, 2, "slicdrv_PCM_TS_setup failed (line=1, status=10)", "7 line=1 rx_slot=17 tx_slot=17"},
        {{10, 0, 1, 11, false}, -11, 1, "slicdrv_channel_set_line_feed (LF_FWD_ACTIVE) failed (line=0, status=11)", "10 line=1 line_feed=1"},
        {{6, 1, 15, 12, false}, -12, 2, "slicdrv_channel_operation (SI_CHANNEL_OP_ENA_INT) failed (status=12)", "6 line=1 operation=15"},
        {{6, -1, 16, 13, false}, -13, 3, "slicdrv_channel_operation (SI_CHANNEL_OP_PCM_START) failed (status=13)", "6 line=1 operation=16"},
        {{6, -1, 16, 0, true}, -13, 3, "ioctl(SLICDRV_MOD_IOX_CHAN_OP) failed", "6 line=1 operation=16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Reinstalling gives each case a fresh simulator whose failure applies only to this run.
        pfDevSimInstall();
        pfSimSlicFail(c.failure);
        libslic_params params = slicParams();
        uint32_t failed = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(libslic_init(&params, &failed), c.code);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(failed, c.failed);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("unable to initialize slicdrv device rc = " + std::to_string(c.code)), std::string::npos);
        const std::vector<std::string> seq = slicRequests();
        ASSERT_GE(seq.size(), 3u);
        // The hook states are read whatever failed, and nothing else after the failing step.
        EXPECT_EQ(seq[seq.size() - 2], "11 line=0");
        EXPECT_EQ(seq[seq.size() - 1], "11 line=1");
        // The last case makes the same step fail at the ioctl itself rather than by status, and it
        // yields the same code, -13.
        EXPECT_EQ(seq[seq.size() - 3], c.lastRequestBeforeHooks);
        libslic_shutdown();
    }
}

TEST_F(SlicInitTest, SetupFailureOnLineOneStopsThatLineAndSkipsTheRest)
{
    pfSimSlicFail({5, 1, -1, 3, false});
    libslic_params params = slicParams();
    uint32_t failed = 0;
    EXPECT_EQ(libslic_init(&params, &failed), -9);
    EXPECT_EQ(failed, 2u);
    std::vector<std::string> seq = slicRequests();
    std::vector<std::string> expected = fullSequence(3, 1, 17);
    // Line 0 sets up fully; line 1 stops at its first setup; no later step runs.
    expected.resize(20 + 5 + 1);
    expected.push_back("11 line=0");
    expected.push_back("11 line=1");
    EXPECT_EQ(seq, expected);
}

TEST_F(SlicInitTest, MissingDeviceFailsAndLeavesTheLibraryStopped)
{
    pfDevSimSetPresent(PF_DEVICE_SLIC, false);
    libslic_params params = slicParams();
    uint32_t failed = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_init(&params, &failed), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot open"), std::string::npos);
    EXPECT_NE(err.find("unable to open device"), std::string::npos);
    // A failed open leaves no descriptor and the library stopped, so calls that need it return -1.
    EXPECT_EQ(libslic_get_file_descriptor(), -1);
    uint8_t hook = 0;
    EXPECT_EQ(libslic_get_hook_state(0, &hook), -1);

    pfDevSimSetPresent(PF_DEVICE_SLIC, true);
    // Unlike the no-chip case, the library is not started, so once the device is present again
    // init succeeds.
    EXPECT_EQ(libslic_init(&params, &failed), 0);
}

TEST_F(SlicInitTest, ShutdownClosesTheDevice)
{
    libslic_params params = slicParams();
    uint32_t failed = 0;
    ASSERT_EQ(libslic_init(&params, &failed), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_SLIC), 1);
    EXPECT_EQ(libslic_shutdown(), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_SLIC), 0);
    EXPECT_EQ(libslic_get_file_descriptor(), -1);
    testing::internal::CaptureStdout();
    libslic_shutdown();
    // A second shutdown only prints a debug note.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DEBUG  not initialized"), std::string::npos);
}

TEST_F(SlicInitTest, MissingParametersAreRefused)
{
    uint32_t failed = 0;
    libslic_params params = slicParams();
    EXPECT_EQ(libslic_init(nullptr, &failed), -1);
    EXPECT_EQ(libslic_init(&params, nullptr), -1);
    // Null parameters or a null failed output are refused before any request is sent.
    EXPECT_TRUE(slicRequests().empty());
}

} // namespace
