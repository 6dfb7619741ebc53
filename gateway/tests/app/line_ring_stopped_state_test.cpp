// Line 0 rang and the controller stopped the ring before anyone answered (its
// Signals replaced, or the caller gone): the phone never left the hook and the
// line has no call. A registration accepted or restored afterwards finds the
// line on hook with no call: its call state (what request 5 reads) is the
// hook's, not the ringing it no longer does.

#include <cstdio>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/tests/line/line_fixture.h"

namespace {

using Back = RegisteredAgain;

struct Case {
    const char* name;
    Back back;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LineRingStopped : public NamedLineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LineRingStopped, RegistrationReadsTheHook)
{
    ASSERT_EQ(tavgw_mg_line_is_off_hook(0), 0);

    // The controller rings line 0, then stops the ring; nobody answered.
    ZnEppClientEndpoint endpoint{};
    endpoint.line_id = 0;
    std::snprintf(endpoint.name, sizeof endpoint.name, "aaln/0");
    ZnMdmSignal ring{"ri", "al", nullptr, nullptr, 0, 0};
    ASSERT_EQ(znMmpClientStart(nullptr, &endpoint, &ring), 1);
    ASSERT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_RINGING);
    znMmpClientStop(nullptr, &endpoint, &ring);
    ASSERT_EQ(tavgw_mg_line_is_off_hook(0), 0);

    tavgwTestLine0RegisteredAgain(GetParam().back);
    ASSERT_EQ(g_tavgw_line_reg[0].registered, 1u);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ONHOOK)
        << "mipc request 5 reads a ringing that stopped before the registration";
}

INSTANTIATE_TEST_SUITE_P(Back, LineRingStopped,
                         ::testing::Values(Case{"Accepted", Back::Accepted}, Case{"Restored", Back::Restored}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
