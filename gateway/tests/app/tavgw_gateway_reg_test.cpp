#include <cstdio>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_ops.h"
#include "unitstate/tavgw_line.h"

// The lines' registered state across the gateway's failovers: saved at the
// first failure, given back when the gateway is registered again.

namespace {

class LineRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavgw_line_reset_all();
        g_PhoneRegisterFlag = 0;
        velcor_config* config = velcor_config_get_active_record();
        for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
            config->accounts[line].active = 1;
            velcor_config_set_str(&config->accounts[line].user_tid_name, "aaln/%d", line);
        }
    }

    static void lineRegistered(int line)
    {
        ZnMegacoTermRegResult result{};
        std::snprintf(result.name, sizeof result.name, "aaln/%d", line);
        result.result = 1;
        MegacoGatewayDealPhyTermReg(&result);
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

    // The next failover saves afresh: a line that left meanwhile stays out.
    g_tavgw_line_reg[1].registered = 0;
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewaResetPhyTermRegStatus();
    MegacoGatewayStartPhoneRegister();
    expectLine(0, 1, MEGACO_PORT_ONHOOK);
    expectLine(1, 0, MEGACO_PORT_ACTIVE);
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

}  // namespace
