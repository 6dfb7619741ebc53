#include <sched.h>

#include <cstring>
#include <algorithm>
#include <memory>
#include <regex>

#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/phone/znphonemgr.h"
#include "testing/h248_mgc.h"
#include "termmgr/tests/client_termmgr/termmgr_testkit.h"
#include "testing/loopback.h"

namespace {

// The line event queue of this test process is its own where it may be.
const bool g_privateIpc = unshare(CLONE_NEWIPC) == 0;

// The phone class over the real termination manager of a registered gateway,
// with the independent controller at the other end of the wire.
class PhoneWire : public TermMgrFixture {
protected:
    void SetUp() override
    {
        (void)g_privateIpc;
        if (!zntest::H248Mgc::available()) {
            GTEST_SKIP() << "no " << zntest::H248Mgc::tool() << " (../shared is absent)";
        }
        mgc = std::make_unique<zntest::H248Mgc>();
        if (!mgc->start(kMgcIp)) {
            GTEST_SKIP() << "h248-mgc does not start here (Erlang megaco missing?)";
        }
        velcor_config* config = configInForce();
        std::memset(config, 0, sizeof *config);
        velcor_config_set_defaults(config);
        config->slic.number_of_lines = 2;
        config->accounts[0].active = 1;
        config->accounts[1].active = 1;
        velcor_config_set_str(&config->accounts[0].user_tid_name, "%s", "aaln/0");
        velcor_config_set_str(&config->accounts[1].user_tid_name, "%s", "aaln/1");
        ZnMmpClientMsg stale{};
        while (znMmpClientQueueReceive(&stale, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }

        ASSERT_NO_FATAL_FAILURE(startGateway(kGatewayIp));
        ASSERT_NO_FATAL_FAILURE(registerAt(kMgcIp)) << mgc->transcript();
        ASSERT_FALSE(mgc->waitLine("connect\t").empty());
        ASSERT_EQ(znPhoneMgrConstruct(&phone, &mdm_, nullptr), &phone);
        phoneStarted = true;
    }

    void TearDown() override
    {
        if (phoneStarted) {
            znPhoneMgrDestruct(&phone);
        }
        TermMgrFixture::TearDown();
        mgc.reset();
    }

    // A ServiceChange of the line's termination with that method and reason.
    std::string serviceChange(const char* method, const char* reason)
    {
        return mgc->waitLine({"request\t", "ServiceChange = aaln/0", std::string("Method = ") + method, reason});
    }

    // The ServiceChange requests of the line's termination so far, "method
    // reason" each, once count have come. One datagram may carry several,
    // which the controller then reports in any order: sorted.
    std::vector<std::string> serviceChanges(size_t count)
    {
        std::vector<std::string> found;
        for (const std::string& line : mgc->waitLines({"request\t", "ServiceChange = aaln/0"}, count)) {
            std::smatch m;
            static const std::regex fields(R"(Method = (\w+).*Reason = "(\d+))");
            if (std::regex_search(line, m, fields)) {
                found.push_back(m[1].str() + " " + m[2].str());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Both cases use the same pair: each moves it into its own block.
    const std::string kGatewayIp = zntest::loopbackAddress("127.0.1.63");
    const std::string kMgcIp = zntest::loopbackAddress("127.0.1.64");
    std::unique_ptr<zntest::H248Mgc> mgc;
    ZnPhoneMgr phone{};
    bool phoneStarted = false;
};

TEST_F(PhoneWire, LineRegistersAgainWithForcedThenRestart)
{
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    ASSERT_EQ(serviceChanges(1), std::vector<std::string>{"Restart 900"}) << mgc->transcript();
    // The order of the two that follow is the phone manager's (unit tests);
    // here both go over the wire and the controller takes them.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    const std::vector<std::string> expected = {"Forced 905", "Restart 900", "Restart 900"};
    EXPECT_EQ(serviceChanges(3), expected) << mgc->transcript();
}

TEST_F(PhoneWire, LineEventsReachTheControllerAsNotify)
{
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    ASSERT_EQ(serviceChanges(1), std::vector<std::string>{"Restart 900"}) << mgc->transcript();
    struct Case {
        const char* requested;
        const char* text;
        std::vector<std::string> observed;
    };
    const Case cases[] = {
        {"al/fl", "fl", {"al/fl"}},
        // A digit outside a digit map goes out as a tone with its id.
        {"tonedet/std", "5", {"tonedet/std", "tid=d5"}},
        // The controller's encoder writes the value in lower case.
        {"ctyp/dtone", "ANSAM", {"ctyp/dtone", "dtt=ansam"}},
    };
    int tag = 0;
    for (const Case& c : cases) {
        const std::string name = "m" + std::to_string(++tag);
        mgc->command("send\t" + name + "\tlast\tContext = - { Modify = aaln/0 { Events = " + std::to_string(10 + tag) +
                     " { " + c.requested + " } } }");
        const std::string reply = mgc->waitLine("reply\t" + name + "\t");
        ASSERT_FALSE(reply.empty()) << mgc->transcript();
        EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
        // Heard as the line handling hears it: with the line's call count
        // now, which moves on each time the line leaves a call (a test before
        // this one took it out), and which the phone class checks.
        mgcMmpClientSendHeardEvent(0, c.text, tavgw_mg_line_call(0));
        std::vector<std::string> parts = {"request\t", "Notify = aaln/0"};
        parts.insert(parts.end(), c.observed.begin(), c.observed.end());
        EXPECT_FALSE(mgc->waitLine(parts).empty()) << c.text << "\n" << mgc->transcript();
    }
}

} // namespace
