#ifndef ZN_GATEWAY_TESTS_APP_APP_FIXTURES_H
#define ZN_GATEWAY_TESTS_APP_APP_FIXTURES_H

#include <cstdio>
#include <cstring>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/tests/line/line_fixture.h"

// What the gateway's app tests share: its registration up-calls as the
// gateway installs them, a configuration of two lines in use, and the line
// event fixture with the lines named as the controller addresses them.

inline const ZnMegacoRegisterAppCalls kGatewayCalls = {
    MegacoGatewaResetPhyTermRegStatus,
    MegacoGatewaySetPhoneRegisterFlag,
    MegacoGatewayStartPhoneRegister,
    MegacoGatewayDealPhyTermReg,
};

// The record in force afresh, with its defaults and both lines in use, named
// line/1 and line/2; the lines wait for a registration that restores them.
inline void tavgwTestTwoLinesInUse()
{
    velcor_config* config = configInForce();
    std::memset(config, 0, sizeof *config);
    velcor_config_set_defaults(config);
    config->slic.number_of_lines = 2;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        config->accounts[line].active = 1;
        velcor_config_set_str(&config->accounts[line].user_tid_name, "line/%d", line + 1);
    }
    g_PhoneRegisterFlag = 0;
}

// How line 0 comes to be registered again.
enum class RegisteredAgain { Accepted, Restored };

// Line 0 (aaln/0) registered again: its ServiceChange accepted, or the
// gateway's own registration reset and restored. The line's call state
// between the reset and the restore (for Accepted: once accepted).
inline uint32_t tavgwTestLine0RegisteredAgain(RegisteredAgain back)
{
    if (back == RegisteredAgain::Accepted) {
        ZnMegacoTermRegResult result{};
        std::snprintf(result.name, sizeof result.name, "aaln/0");
        result.result = 1;
        MegacoGatewayDealPhyTermReg(&result);
        return g_tavgw_pots_line[0].pots_state;
    }
    MegacoGatewaResetPhyTermRegStatus();
    const uint32_t during = g_tavgw_pots_line[0].pots_state;
    MegacoGatewayStartPhoneRegister();
    return during;
}

// Lines aaln/0 and aaln/1, waiting for a registration that restores them.
class NamedLineTest : public LineEventTest {
protected:
    void SetUp() override
    {
        LineEventTest::SetUp();
        g_PhoneRegisterFlag = 0;
        for (int line = 0; line < TAVGW_LINE_COUNT; ++line)
            velcor_config_set_str(&config_->accounts[line].user_tid_name, "aaln/%d", line);
    }
    void TearDown() override
    {
        // A line registration a test started ends before the records go.
        MegacoGatewayStopPhoneRegister();
        LineEventTest::TearDown();
    }
};

#endif
