/*
 * Exercises the device layer: address tokens that stand for a held buffer, the real backend's
 * failure on a missing device, device and board-marker paths taken from environment settings, and
 * the simulator's select, read and close on a simulated event device mixed with a pipe. Checks
 * that depend on pointer width test it at run time, since on hosts whose pointers fit 32 bits an
 * address is its own token.
 */
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"
#include "platform/devices/pfdevsim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(PfDevice, TokensResolveOnlyWhileHeldAndWithinTheirLength)
{
    char buffer[32] = {};
    uint32_t token = 0;
    {
        PfDevAddress address(buffer, sizeof buffer);
        token = address.token();
        EXPECT_NE(token, 0u);
        EXPECT_EQ(pfDevAddressResolve(token, sizeof buffer), buffer);
        // Length and lifetime checks only hold where tokens index a table: a 32-byte buffer
        // resolves for 32 bytes but not for 33.
        if (sizeof(void*) > sizeof(uint32_t)) {
            EXPECT_EQ(pfDevAddressResolve(token, sizeof buffer + 1), nullptr);
        }
    }
    // Once address leaves its scope the token is released and no longer resolves; an all-ones
    // token resolves to null as well.
    if (sizeof(void*) > sizeof(uint32_t)) {
        EXPECT_EQ(pfDevAddressResolve(token, 1), nullptr);
        EXPECT_EQ(pfDevAddressResolve(0xFFFFFFFFu, 1), nullptr);
    }
    EXPECT_EQ(pfDevAddressToken(nullptr, 4), 0u);
}

TEST(PfDevice, TokenTableFullGivesNoToken)
{
    if (sizeof(void*) <= sizeof(uint32_t)) {
        GTEST_SKIP() << "addresses are their own tokens on this host";
    }
    char byte = 0;
    std::vector<uint32_t> held;
    uint32_t token = 0;
    // Takes tokens for the same byte until the table refuses one; the bound of 1000 ends the test
    // if it never does.
    while ((token = pfDevAddressToken(&byte, 1)) != 0) {
        held.push_back(token);
        ASSERT_LT(held.size(), 1000u);
    }
    EXPECT_FALSE(held.empty());
    for (uint32_t t : held) {
        pfDevAddressRelease(t);
    }
    // Releasing every held token frees room, so one more is granted.
    token = pfDevAddressToken(&byte, 1);
    EXPECT_NE(token, 0u);
    pfDevAddressRelease(token);
}

TEST(PfDevice, RealBackendReportsAMissingDevice)
{
    // A null backend puts the real device calls back, so the open reaches the file system and
    // reports its errno.
    pfDevSetBackend(nullptr);
    errno = 0;
    EXPECT_EQ(pfDevOpen("/nonexistent-zn-device/slicdrv", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PfDevice, PathsComeFromSettingsWithTheUnitsDefaults)
{
    // Both settings are cleared first so the defaults show, and cleared again at the end so later
    // tests see the defaults.
    unsetenv("PLATFORM_SLIC_DEVICE");
    unsetenv("PLATFORM_BOARD_DIR");
    EXPECT_EQ(pfDevicePath(PF_DEVICE_SLIC), "/dev/slicdrv");
    EXPECT_EQ(pfBoardMarkerPath("force_onu_type"), "/force_onu_type");
    setenv("PLATFORM_SLIC_DEVICE", "/tmp/x/slic", 1);
    setenv("PLATFORM_BOARD_DIR", "/tmp/board", 1);
    EXPECT_EQ(pfDevicePath(PF_DEVICE_SLIC), "/tmp/x/slic");
    EXPECT_EQ(pfBoardMarkerPath("force_onu_type"), "/tmp/board/force_onu_type");
    unsetenv("PLATFORM_SLIC_DEVICE");
    unsetenv("PLATFORM_BOARD_DIR");
}

// The simulator's select serves simulated and real descriptors together.
TEST(PfDevice, SimulatedSelectMixesRealDescriptors)
{
    setenv("PLATFORM_MMP_EVENT_DEVICE", "/sim/mmpevent", 1);
    pfDevSimInstall();
    const int event = pfDevOpen("/sim/mmpevent", O_RDWR);
    ASSERT_GE(event, 0);
    EXPECT_EQ(pfDevOpen("/sim/other", O_RDWR), -1);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    pfSimMmpInjectEvent(std::vector<uint8_t>(240, 1));

    fd_set readable;
    fd_set except;
    FD_ZERO(&readable);
    FD_ZERO(&except);
    FD_SET(pipeFds[0], &readable);
    FD_SET(event, &except);
    const int width = std::max(pipeFds[0], event) + 1;
    timeval timeout{0, 0};
    EXPECT_EQ(pfDevSelect(width, &readable, nullptr, &except, &timeout), 2);
    EXPECT_TRUE(FD_ISSET(pipeFds[0], &readable));
    EXPECT_TRUE(FD_ISSET(event, &except));

    uint8_t buffer[300];
    // The injected event is read whole as 240 bytes into the 300-byte buffer; with the queue empty
    // a second read fails with EAGAIN and select stops flagging the descriptor.
    EXPECT_EQ(pfDevRead(event, buffer, sizeof buffer), 240);
    EXPECT_EQ(pfDevRead(event, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
    FD_ZERO(&except);
    FD_SET(event, &except);
    timeout = {0, 0};
    EXPECT_EQ(pfDevSelect(event + 1, nullptr, nullptr, &except, &timeout), 0);

    EXPECT_EQ(pfDevClose(event), 0);
    // A descriptor already closed is refused.
    EXPECT_EQ(pfDevClose(event), -1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    pfDevSimUninstall();
    unsetenv("PLATFORM_MMP_EVENT_DEVICE");
}

} // namespace
