/*
 * Tests how the SLIC library identifies the board from simulated memory-mapped registers.
 * libslic_get_hardware_version derives a board id and a version from the strap and board
 * registers, prints the model name on stdout and logs the version and onu type on stderr. Marker
 * files in the fixture directory force a model instead; the forced path reads other bits and
 * clears one bit of the control register. libslic_mmap_gpio is also tested on its own, both for
 * mapping success and failure.
 */
#include "device_fixture.h"

#include <cerrno>

// The board registers are mapped once per process and the override marker
// is remembered, as on the unit; each of these tests runs in a process of
// its own under CTest.
namespace {

// Simulated physical addresses; tests write them before the call and read kControl back
// afterwards.
constexpr uint32_t kControl = 0xF1018104;
constexpr uint32_t kBoard = 0xF1018110;
constexpr uint32_t kStrap = 0xF1018150;

using SlicHardwareTest = DeviceTest;

TEST_F(SlicHardwareTest, BoardIdAndVersionFromTheStrapRegisters)
{
    // Board id 3: strap bit 4 and board bit 22; version 5: strap bits 28 and 26.
    pfSimMemWrite32(kStrap, (1u << 4) | (1u << 28) | (1u << 26));
    pfSimMemWrite32(kBoard, 1u << 22);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The call succeeds, and the outcome is checked only through the printed and logged text.
    EXPECT_EQ(libslic_get_hardware_version(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" +++++++ DEVICE_MODEL : K741V1(SFU,4FE+2POTS) "), std::string::npos) << out;
    EXPECT_NE(err.find("INFO  libslic_get hardware version 0x5 onu type 0x88"), std::string::npos) << err;
    // Exactly one mapping of the memory device stays open after the call.
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MEM), 1);
}

TEST_F(SlicHardwareTest, UnknownBoardIsTreatedAsTheTwoLineModel)
{
    pfSimMemWrite32(kStrap, 1u << 25);  // board id 8
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // An unknown id 8 still succeeds and falls back to the two-line model, with the same onu type
    // 0x88 as board id 3.
    EXPECT_EQ(libslic_get_hardware_version(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("0x8(UNKNOWN) ! treated as K741(SFU,4FE+2POTS) !"),
              std::string::npos);
    EXPECT_NE(err.find("onu type 0x88"), std::string::npos) << err;
}

TEST_F(SlicHardwareTest, ForcedModelReadsTheOtherBitsAndClearsTheControlBit)
{
    // The content of the main marker is printed. With both the k621 and k510 markers present, the
    // model chosen is K510.
    touchMarker("force_onu_type", "forced by the test\n");
    touchMarker("force_onu_type_k621");
    touchMarker("force_onu_type_k510");
    // Board id 3 from bits 10 and 9, version 2 from bit 13.
    pfSimMemWrite32(kBoard, (1u << 10) | (1u << 9) | (1u << 13));
    // All ones make the single cleared bit visible: 0xFFFFFFFF becomes 0xFFFBFFFF, so only bit 18
    // is cleared.
    pfSimMemWrite32(kControl, 0xFFFFFFFFu);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_get_hardware_version(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" ^***^** DEVICE_MODEL : force_onu_type "), std::string::npos);
    EXPECT_NE(out.find("forced by the test"), std::string::npos) << out;
    EXPECT_NE(out.find(" +++++++ DEVICE_MODEL : K510(SFU,2GE) "), std::string::npos) << out;
    EXPECT_NE(err.find("hardware version 0x2 onu type 0x87"), std::string::npos) << err;
    EXPECT_EQ(pfSimMemRead32(kControl), 0xFFFBFFFFu);
}

TEST_F(SlicHardwareTest, ForcedOtherModelKeepsItsTypeWhateverTheBoard)
{
    touchMarker("force_onu_type");
    touchMarker("force_onu_type_k634");
    // Both registers are zero, so the forced k634 model sets the type alone: K510V2 and onu type
    // 0x81.
    pfSimMemWrite32(kBoard, 0);
    pfSimMemWrite32(kStrap, 0);  // board id 0 would say 135
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_get_hardware_version(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("K510V2(SFU,1GE)"), std::string::npos);
    EXPECT_NE(err.find("onu type 0x81"), std::string::npos) << err;
}

TEST_F(SlicHardwareTest, MapFailureIsReported)
{
    volatile uint32_t* reg = nullptr;
    ASSERT_EQ(libslic_mmap_gpio(&reg, kStrap), 0);
    ASSERT_NE(reg, nullptr);
    pfSimMemWrite32(kStrap, 0x12345678u);
    // The mapped pointer is volatile, so it sees a value written after the mapping was made.
    EXPECT_EQ(*reg, 0x12345678u);

    // With mapping made to fail, the call returns -1, logs mmap and leaves the output pointer
    // null.
    pfSimMemFailMap(true);
    volatile uint32_t* other = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(libslic_mmap_gpio(&other, kBoard), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mmap"), std::string::npos);
    EXPECT_EQ(other, nullptr);
}

} // namespace
