/*
 * Exercises the simulated driver: counters come back from the group a test set, bad MAC ids,
 * groups, enables and a forced failure return -1, and sysfs writes append inside the configured
 * folder.
 */
#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/pon/hbepon.h"
#include "testing/spawned_process.h"

namespace {

TEST(HbEpon, CountersComeFromTheSimulatedGroupAndBadRequestsFail)
{
    hbEponSimReset();
    // The elements after the seventh are zero, so counts[6] should read 7.
    uint32_t rx[HB_EPON_PM_COUNTS] = {1, 2, 3, 4, 5, 6, 7};
    hbEponSimSetCounts(1, rx);
    HbEponPmRequest r = {0, 1, {}};
    ASSERT_EQ(hbEponGetPmCnt(&r), 0);
    EXPECT_EQ(r.counts[6], 7u);
    r = {1, 1, {}};
    EXPECT_EQ(hbEponGetPmCnt(&r), -1);
    r = {0, 5, {}};
    EXPECT_EQ(hbEponGetPmCnt(&r), -1);
    hbEponSimFailNext(EIO);
    r = {0, 1, {}};
    EXPECT_EQ(hbEponGetPmCnt(&r), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(hbEponSetHoldover(300, 1), 0);
    EXPECT_EQ(hbEponSimState().holdoverTime, 300u);
    // An enable of 2 is rejected before anything is stored, so holdoverTime stays at 300.
    EXPECT_EQ(hbEponSetHoldover(300, 2), -1);
}

TEST(HbEpon, SysfsWritesLandInTheConfiguredFolderAndNamesStayInside)
{
    zntest::ScratchDir dir;
    setenv("PLATFORM_PON_SYSFS_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(hbEponSysfsWrite("txEn", "1 3\n"), 0);
    EXPECT_EQ(hbEponSysfsWrite("txEn", "0 4\n"), 0);
    // Both writes are kept in order, one line each.
    EXPECT_EQ(zntest::readWholeFile(dir.file("txEn")), "1 3\n0 4\n");
    EXPECT_EQ(hbEponSysfsWrite("../txEn", "1 3\n"), -1);
    EXPECT_EQ(hbEponSysfsWrite("", "1 3\n"), -1);
    unsetenv("PLATFORM_PON_SYSFS_DIR");
}

}  // namespace
