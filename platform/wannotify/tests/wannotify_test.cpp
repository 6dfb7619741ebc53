#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/wannotify/wannotify.h"
#include "testing/spawned_process.h"

namespace {

class WanNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    }
    void TearDown() override
    {
        pfWanNotifySetResult(PfWanService::Voip, 0);
        pfWanNotifySetResult(PfWanService::Cwmp, 0);
        unsetenv("PLATFORM_STATE_DIR");
    }
    zntest::ScratchDir scratch;
};

TEST_F(WanNotify, RecordsEachEventForItsOwnService)
{
    unsigned char a[WAN_NOTIFY_EVENT_SIZE] = {1, 2, 3};
    unsigned char b[WAN_NOTIFY_EVENT_SIZE] = {9};
    EXPECT_EQ(VOIP_setWanConnParam_F(a), 0);
    EXPECT_EQ(CWMP_setWanConnParam_F(b), 0);
    EXPECT_EQ(VOIP_setWanConnParam_F(b), 0);

    auto voip = pfWanNotifyEvents(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 2u);
    EXPECT_EQ(voip[0], std::vector<unsigned char>(a, a + WAN_NOTIFY_EVENT_SIZE));
    EXPECT_EQ(voip[1], std::vector<unsigned char>(b, b + WAN_NOTIFY_EVENT_SIZE));
    auto cwmp = pfWanNotifyEvents(PfWanService::Cwmp);
    ASSERT_EQ(cwmp.size(), 1u);
    EXPECT_EQ(cwmp[0][0], 9);
}

TEST_F(WanNotify, AnswersTheResultItWasSetTo)
{
    unsigned char event[WAN_NOTIFY_EVENT_SIZE] = {};
    pfWanNotifySetResult(PfWanService::Cwmp, 5);
    EXPECT_EQ(CWMP_setWanConnParam_F(event), 5);
    EXPECT_EQ(VOIP_setWanConnParam_F(event), 0);
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Cwmp).size(), 1u);  // a refused call is recorded too
    EXPECT_EQ(VOIP_setWanConnParam_F(nullptr), -1);
}

}  // namespace
