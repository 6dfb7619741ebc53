#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "testing/deadline.h"
#include "testing/wait_bounds.h"
#include "unitstate/tavgw_line.h"

// The lines' registered state across the gateway's failovers: saved at the
// first failure, given back when the gateway is registered again; a line the
// controller never took registers anew.

namespace {

// The line event queue of this test process is its own where it may be.
const bool g_privateIpc = unshare(CLONE_NEWIPC) == 0;

class LineRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)g_privateIpc;
        ZnMmpClientMsg stale{};
        while (znMmpClientQueueReceive(&stale, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }
        tavgw_line_reset_all();
        g_PhoneRegisterFlag = 0;
        velcor_config* config = configInForce();
        for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
            config->accounts[line].active = 1;
            velcor_config_set_str(&config->accounts[line].user_tid_name, "aaln/%d", line);
        }
    }

    // A line registration still under way reads the configuration and the
    // lines' records that the next test's SetUp writes: it ends here.
    void TearDown() override { MegacoGatewayStopPhoneRegister(); }

    static void lineRegistered(int line)
    {
        ZnMegacoTermRegResult result{};
        std::snprintf(result.name, sizeof result.name, "aaln/%d", line);
        result.result = 1;
        MegacoGatewayDealPhyTermReg(&result);
    }

    // The lines whose register command arrived, in order, until as many as
    // expected came (or the bound: the lines leave a few seconds apart).
    static std::vector<int32_t> commanded(size_t expected)
    {
        std::vector<int32_t> lines;
        zntest::Deadline deadline(zntest::kStartMs);
        while (lines.size() < expected) {
            ZnMmpClientMsg message{};
            if (znMmpClientQueueReceive(&message, 0) != ZN_MMP_CLIENT_RECV_OK) {
                const int wait = deadline.nextWaitMs();
                if (wait <= 0) {
                    break;
                }
                usleep(static_cast<useconds_t>(std::min(wait, 5)) * 1000);
                continue;
            }
            EXPECT_EQ(message.body.command, ZN_MMP_CLIENT_CMD_REGISTER);
            lines.push_back(message.body.line);
        }
        return lines;
    }

    // The lines whose register command arrived within a wait past line 1's
    // turn (three seconds behind line 0): a line not sent is what the caller
    // asserts, so the wait ends there rather than at a bound for what must
    // come.
    static std::vector<int32_t> commandedPastLine1sTurn()
    {
        std::vector<int32_t> lines;
        zntest::Deadline deadline(4500);
        for (int wait = deadline.nextWaitMs(); wait > 0; wait = deadline.nextWaitMs()) {
            ZnMmpClientMsg message{};
            if (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
                EXPECT_EQ(message.body.command, ZN_MMP_CLIENT_CMD_REGISTER);
                lines.push_back(message.body.line);
                continue;
            }
            usleep(static_cast<useconds_t>(std::min(wait, 20)) * 1000);
        }
        return lines;
    }

    static void expectLine(int line, uint32_t registered, uint32_t potsState)
    {
        EXPECT_EQ(g_tavgw_line_reg[line].registered.load(), registered) << "line " << line;
        EXPECT_EQ(g_tavgw_pots_line[line].pots_state.load(), static_cast<uint32_t>(potsState)) << "line " << line;
    }
};

TEST_F(LineRestore, FailuresBeforeTheNextRegistrationKeepTheFirstSavedState)
{
    lineRegistered(0);
    lineRegistered(1);
    for (int failures = 0; failures < 3; ++failures) {
        MegacoGatewaResetPhyTermRegStatus();
        expectLine(0, 0, MEGACO_PORT_ACTIVE);
    }
    MegacoGatewayStartPhoneRegister();
    expectLine(0, 1, MEGACO_PORT_ONHOOK);
    expectLine(1, 1, MEGACO_PORT_ONHOOK);

    // The next failover saves afresh: a line that left meanwhile is not
    // restored, and registers anew.
    g_tavgw_line_reg[1].registered = 0;
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewayStartPhoneRegister();
    expectLine(0, 1, MEGACO_PORT_ONHOOK);
    expectLine(1, 0, MEGACO_PORT_ACTIVE);
    EXPECT_EQ(commanded(1), std::vector<int32_t>{1});
}

TEST_F(LineRestore, LineAnsweredDuringTheFailoverIsRestoredRegistered)
{
    lineRegistered(0);
    MegacoGatewaResetPhyTermRegStatus();
    lineRegistered(1);
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewayStartPhoneRegister();
    expectLine(0, 1, MEGACO_PORT_ONHOOK);
    expectLine(1, 1, MEGACO_PORT_ONHOOK);
}

// After a registration of the gateway that restores the lines, each active
// line is registered: restored when it was before the registration began,
// else sent again as at start (its register command); one registered
// throughout (a hand-off resets nothing) is left as it is.
struct RestoreCase {
    const char* name;
    bool reset;              // the registration began with the lines' reset
    uint32_t registered[2];  // before it
    uint32_t staleSaved[2];  // saved words left from an earlier failover
    uint32_t active[2];
    uint32_t after[2];       // registered once it is accepted
    std::vector<int32_t> sent;  // lines whose register command goes out
};

class LineRestoreCases : public LineRestore, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(LineRestoreCases, EveryActiveLineEndsRegisteredOrSentAgain)
{
    const RestoreCase& c = GetParam();
    velcor_config* config = configInForce();
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        config->accounts[line].active = c.active[line];
        g_tavgw_line_reg_saved[line] = c.staleSaved[line];
        g_tavgw_line_reg[line].registered = c.registered[line];
    }
    if (c.reset) {
        MegacoGatewaResetPhyTermRegStatus();
    }
    MegacoGatewayStartPhoneRegister();
    EXPECT_EQ(commanded(c.sent.size()), c.sent);
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        EXPECT_EQ(g_tavgw_line_reg[line].registered.load(), c.after[line]) << "line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, LineRestoreCases,
    ::testing::Values(
        // A 504, the heartbeat's limit, a failover: line 1's ServiceChange
        // was refused or unanswered when the registration began.
        RestoreCase{"LineNotTakenSentAgain", true, {1, 0}, {0, 0}, {1, 1}, {1, 0}, {1}},
        RestoreCase{"NeitherTakenBothSentAgain", true, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 1}},
        RestoreCase{"InactiveLineLeftOut", true, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {1}},
        // A hand-off: nothing was reset, and a saved word of an earlier
        // failover tells nothing of line 1 now.
        RestoreCase{"HandOffSendsTheLineNotTaken", false, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1}}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Both lines are sent again after a registration, line 1 three seconds
// behind line 0. The controller's late acceptance of line 1's earlier
// ServiceChange comes meanwhile: line 1 is registered and is not sent again,
// which at the endpoint would take it down and drop a call it began.
TEST_F(LineRestore, ALineAcceptedWhileItWaitsItsTurnIsNotSentAgain)
{
    velcor_config* config = configInForce();
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        config->accounts[line].active = 1;
        g_tavgw_line_reg[line].registered = 0;
    }
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewayStartPhoneRegister();
    lineRegistered(1);
    ASSERT_EQ(g_tavgw_line_reg[1].registered.load(), 1u);
    // Line 0 at once; line 1 would have followed three seconds later.
    EXPECT_EQ(commanded(1), std::vector<int32_t>{0});
    EXPECT_EQ(commandedPastLine1sTurn(), std::vector<int32_t>{}) << "line 1, registered, was sent again";
}

} // namespace

namespace {

// A line taken out of use while it waits its turn behind line 0 is not sent:
// the operator's configuration reaches the line registration thread as a
// new record in force, as a reconfiguration puts one.
struct OutOfUseCase {
    const char* name;
    bool restore;  // the lines wait after a registration that restores them, else after a start
};

class LineOutOfUseWhileWaiting : public LineRestore, public ::testing::WithParamInterface<OutOfUseCase> {
protected:
    static void takeOutOfUse(int line)
    {
        velcor_config_change([line](velcor_config& next) {
            for (int l = 0; l < TAVGW_LINE_COUNT; ++l) {
                velcor_config_set_str(&next.accounts[l].user_tid_name, "aaln/%d", l);
            }
            next.accounts[line].active = 0;
        });
    }
};

TEST_P(LineOutOfUseWhileWaiting, IsNotSent)
{
    if (GetParam().restore) {
        MegacoGatewaResetPhyTermRegStatus();
    } else {
        g_PhoneRegisterFlag = 1;
    }
    MegacoGatewayStartPhoneRegister();
    // Line 0 leaves at once; line 1 waits three seconds behind it.
    ASSERT_EQ(commanded(1), std::vector<int32_t>{0});
    takeOutOfUse(1);
    EXPECT_EQ(commandedPastLine1sTurn(), std::vector<int32_t>{}) << "line 1 was sent after it was taken out of use";
}

// The gateway stops while line 1 waits its turn behind line 0: the stop ends
// the line registration, line 1 is never sent, and the next registration
// sends its lines again.
TEST_F(LineRestore, TheStopEndsTheLineRegistrationAndSendsNoLineStillWaiting)
{
    g_PhoneRegisterFlag = 1;
    MegacoGatewayStartPhoneRegister();
    ASSERT_EQ(commanded(1), std::vector<int32_t>{0});
    MegacoGatewayStopPhoneRegister();
    EXPECT_EQ(commandedPastLine1sTurn(), std::vector<int32_t>{}) << "line 1 was sent after the stop";
    g_PhoneRegisterFlag = 1;
    MegacoGatewayStartPhoneRegister();
    EXPECT_EQ(commanded(1), std::vector<int32_t>{0});
}

INSTANTIATE_TEST_SUITE_P(Registrations, LineOutOfUseWhileWaiting,
                         ::testing::Values(OutOfUseCase{"AfterAStart", false}, OutOfUseCase{"AfterARestore", true}),
                         [](const ::testing::TestParamInfo<OutOfUseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// A line the configuration took out of use (10) and has put back in use in
// the configuration in force, before the change is applied: registered, by
// the controller's answer or by the restore after the gateway's own
// registration, it reads its hook. One still out of use there stays out of
// use, and a line in a call keeps its call's state.
struct RegisteredCase {
    const char* name;
    bool restored;    // registered by the restore, else by the answer
    uint32_t before;  // its call state before
    uint32_t active;  // in use in the configuration in force
    uint32_t after;
    uint32_t registered;
};

class LineRegisteredCases : public LineRestore, public ::testing::WithParamInterface<RegisteredCase> {};

TEST_P(LineRegisteredCases, ARegisteredLineInUseReadsItsHook)
{
    const RegisteredCase& c = GetParam();
    velcor_config* config = configInForce();
    lineRegistered(0);
    if (c.restored) {
        MegacoGatewaResetPhyTermRegStatus();
    }
    tavgw_line_set_in_use(0, c.before != MEGACO_PORT_INACTIVE);
    tavgw_line_set_state(0, c.before);
    config->accounts[0].active = c.active;
    if (c.restored) {
        MegacoGatewayStartPhoneRegister();
    } else {
        lineRegistered(0);
    }
    expectLine(0, c.registered, c.after);
    expectLine(1, 0, MEGACO_PORT_ACTIVE);
}

INSTANTIATE_TEST_SUITE_P(
    Registrations, LineRegisteredCases,
    ::testing::Values(
        RegisteredCase{"AnsweredBackInUse", false, MEGACO_PORT_INACTIVE, 1, MEGACO_PORT_ONHOOK, 1},
        RegisteredCase{"RestoredBackInUse", true, MEGACO_PORT_INACTIVE, 1, MEGACO_PORT_ONHOOK, 1},
        RegisteredCase{"AnsweredOutOfUse", false, MEGACO_PORT_INACTIVE, 0, MEGACO_PORT_INACTIVE, 0},
        RegisteredCase{"RestoredOutOfUse", true, MEGACO_PORT_INACTIVE, 0, MEGACO_PORT_INACTIVE, 0},
        RegisteredCase{"AnsweredInACall", false, MEGACO_PORT_CONNECTED, 1, MEGACO_PORT_CONNECTED, 1},
        RegisteredCase{"RestoredInACall", true, MEGACO_PORT_CONNECTED, 1, MEGACO_PORT_CONNECTED, 1}),
    [](const ::testing::TestParamInfo<RegisteredCase>& info) { return std::string(info.param.name); });

} // namespace
