#ifndef ZN_GATEWAY_TESTS_APP_APP_FIXTURES_H
#define ZN_GATEWAY_TESTS_APP_APP_FIXTURES_H

#include <cstring>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_active.h"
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

// The active record afresh, with its defaults and both lines in use, named
// line/1 and line/2; the lines wait for a registration that restores them.
inline void tavgwTestTwoLinesInUse()
{
    velcor_config* config = velcor_config_get_active_record();
    std::memset(config, 0, sizeof *config);
    velcor_config_set_defaults(config);
    config->slic.number_of_lines = 2;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        config->accounts[line].active = 1;
        velcor_config_set_str(&config->accounts[line].user_tid_name, "line/%d", line + 1);
    }
    g_PhoneRegisterFlag = 0;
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
};

#endif
