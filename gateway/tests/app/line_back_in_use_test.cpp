// Line 0 comes back in use after its phone moved: the management side made
// it inactive and its registration is accepted again, the gateway's own
// registration restores it after a failure, or the phone was lifted before
// the start. Once the hook rests, the line is as its phone is: its call state
// (what request 5 reads) is 2 off hook and 1 on hook, and it is open in the
// media processor while the phone is lifted or a call holds it, closed
// otherwise.

#include <cstdio>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/tests/line/line_fixture.h"
#include "gateway/tests/line/line_start.h"
#include "platform/devices/pfdevsim.h"

namespace {

// How the line comes back in use.
enum class Back { Registered, Restored, Started };

struct Case {
    const char* name;
    Back back;
    bool liftedInUse;      // the phone, as the line was in use
    bool held;             // a call holds the line from then on
    bool hungUpInUse;      // and the phone is hung up in it
    int outOfUse;          // where the phone goes out of use: -1 nowhere, 0 hung up, 1 lifted
    uint32_t potsState;    // back in use
    bool open;             // back in use, in the media processor
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LineBackInUse : public NamedLineTest, public ::testing::WithParamInterface<Case> {
protected:

    // The hang-up's confirmation has come and gone.
    static bool onHookConfirmed()
    {
        for (int i = 0; i < 1000 && g_tavgw_pots_line[0].pots_state != MEGACO_PORT_ONHOOK; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return g_tavgw_pots_line[0].pots_state == MEGACO_PORT_ONHOOK;
    }

    static void registrationAccepted()
    {
        ZnMegacoTermRegResult result{};
        std::snprintf(result.name, sizeof result.name, "aaln/0");
        result.result = 1;
        MegacoGatewayDealPhyTermReg(&result);
    }
};

TEST_P(LineBackInUse, TheLineIsAsItsPhoneIs)
{
    const Case& c = GetParam();
    if (c.back == Back::Started) {
        startWithPhoneLifted(0);
        ASSERT_FALSE(HasFatalFailure());
    } else if (c.liftedInUse) {
        g_OnHookTime[0] = tavgw_mg_now_ms() - 5000;
        slic(0, LIBSLIC_EVENT_OFF_HOOK);
        ASSERT_EQ(nextText(), "0:of");
    }
    if (c.held) {
        callOn(0, 5);
        ASSERT_FALSE(HasFatalFailure());
    }
    if (c.hungUpInUse) {
        slic(0, LIBSLIC_EVENT_ON_HOOK);
        ASSERT_TRUE(onHookConfirmed());
    }
    if (c.back == Back::Registered) {
        config_->accounts[0].active = 0;
        g_tavgw_line_reg[0].registered = 0;
        if (c.outOfUse >= 0)
            slic(0, c.outOfUse == 1 ? LIBSLIC_EVENT_OFF_HOOK : LIBSLIC_EVENT_ON_HOOK);
        config_->accounts[0].active = 1;
        registrationAccepted();
    } else if (c.back == Back::Restored) {
        MegacoGatewaResetPhyTermRegStatus();
        MegacoGatewayStartPhoneRegister();
        EXPECT_EQ(g_tavgw_line_reg[0].registered, 1u);
    } else {
        registrationAccepted();
    }

    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.potsState) << "mipc request 5";
    EXPECT_EQ(pfSimMmpState().lines.count(0), c.open ? 1u : 0u)
        << "line 0 " << (c.open ? "closed" : "open") << " in the media processor";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LineBackInUse,
    ::testing::Values(
        Case{"LiftedInUseAndLeftLifted", Back::Registered, true, false, false, -1, MEGACO_PORT_OFFHOOK, true},
        Case{"HungUpWhileOutOfUse", Back::Registered, true, false, false, 0, MEGACO_PORT_ONHOOK, false},
        Case{"LiftedWhileOutOfUse", Back::Registered, false, false, false, 1, MEGACO_PORT_OFFHOOK, true},
        Case{"HungUpWhileOutOfUseInACall", Back::Registered, true, true, false, 0, MEGACO_PORT_ONHOOK, true},
        Case{"LiftedThroughAFailover", Back::Restored, true, false, false, -1, MEGACO_PORT_OFFHOOK, true},
        Case{"HungUpInACallThroughAFailover", Back::Restored, true, true, true, -1, MEGACO_PORT_ONHOOK, true},
        Case{"LiftedBeforeTheStart", Back::Started, false, false, false, -1, MEGACO_PORT_OFFHOOK, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
