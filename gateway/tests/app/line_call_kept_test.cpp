// Line 0 rings or is in a call when its registration is accepted (the
// controller in place accepting it while the gateway registers again with its
// calls kept), or when the gateway's own registration begins again and is
// restored: the call goes on, and so does its call state (what request 5
// reads). A line with no call, its call released included, reads its hook.

#include <cstdio>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/tests/line/line_fixture.h"

namespace {

using Back = RegisteredAgain;

struct Case {
    const char* name;
    Back back;
    bool lifted;           // the phone, before the registration
    uint32_t before;       // call state before it
    uint32_t during;       // while the gateway registers again (restored only)
    uint32_t after;        // once the registration is done
    bool pickedUp;         // the phone is lifted afterwards
    uint32_t afterPickUp;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LineCallKept : public NamedLineTest, public ::testing::WithParamInterface<Case> {
protected:

    static void lift()
    {
        g_OnHookTime[0] = tavgw_mg_now_ms() - 5000; // past the flash window
        slic(0, LIBSLIC_EVENT_OFF_HOOK);
        ASSERT_EQ(nextText(), "0:of");
    }
};

TEST_P(LineCallKept, KeepsItsCallState)
{
    const Case& c = GetParam();
    if (c.lifted) {
        lift();
        ASSERT_FALSE(HasFatalFailure());
    }
    // Where the call's handling has put the line.
    g_tavgw_pots_line[0].pots_state = c.before;

    const uint32_t during = tavgwTestLine0RegisteredAgain(c.back);
    if (c.back == Back::Restored) {
        EXPECT_EQ(during, c.during) << "mipc request 5 while the gateway registers again";
    }
    EXPECT_EQ(g_tavgw_line_reg[0].registered, 1u);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.after) << "mipc request 5";
    EXPECT_EQ(pfSimMmpState().lines.count(0), c.lifted ? 1u : 0u) << "line 0 open in the media processor";

    if (c.pickedUp) {
        lift();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.afterPickUp) << "mipc request 5 once picked up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, LineCallKept,
    ::testing::Values(
        Case{"RingingAccepted", Back::Accepted, false, MEGACO_PORT_RINGING, 0, MEGACO_PORT_RINGING, false, 0},
        Case{"RingingRestored", Back::Restored, false, MEGACO_PORT_RINGING, MEGACO_PORT_RINGING, MEGACO_PORT_RINGING,
             false, 0},
        Case{"ConnectedAccepted", Back::Accepted, true, MEGACO_PORT_CONNECTED, 0, MEGACO_PORT_CONNECTED, false, 0},
        Case{"ConnectedRestored", Back::Restored, true, MEGACO_PORT_CONNECTED, MEGACO_PORT_CONNECTED,
             MEGACO_PORT_CONNECTED, false, 0},
        // Connected while it rang: the pick-up answers the call, which stays
        // connected.
        Case{"ConnectedRingingAcceptedThenPickedUp", Back::Accepted, false, MEGACO_PORT_CONNECTED, 0,
             MEGACO_PORT_CONNECTED, true, MEGACO_PORT_CONNECTED},
        Case{"ConnectedRingingRestoredThenPickedUp", Back::Restored, false, MEGACO_PORT_CONNECTED,
             MEGACO_PORT_CONNECTED, MEGACO_PORT_CONNECTED, true, MEGACO_PORT_CONNECTED},
        Case{"RingbackAccepted", Back::Accepted, true, MEGACO_PORT_RINGBACK, 0, MEGACO_PORT_RINGBACK, false, 0},
        Case{"ConnectingRestored", Back::Restored, true, MEGACO_PORT_CONNETING, MEGACO_PORT_CONNETING,
             MEGACO_PORT_CONNETING, false, 0},
        // Dialling is no call yet, and no call any more: the hook tells.
        Case{"DiallingAccepted", Back::Accepted, true, MEGACO_PORT_DDCE, 0, MEGACO_PORT_OFFHOOK, false, 0},
        Case{"DiallingRestored", Back::Restored, true, MEGACO_PORT_DDCE, MEGACO_PORT_ACTIVE, MEGACO_PORT_OFFHOOK,
             false, 0},
        Case{"ReleasedLiftedAccepted", Back::Accepted, true, MEGACO_PORT_RELEASED, 0, MEGACO_PORT_OFFHOOK, false, 0},
        Case{"ReleasedRestored", Back::Restored, false, MEGACO_PORT_RELEASED, MEGACO_PORT_ACTIVE, MEGACO_PORT_ONHOOK,
             true, MEGACO_PORT_OFFHOOK}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
