// The lines' ServiceChanges are out and unanswered when the controller asks
// the gateway to register again (Error 504 to a line's Notify, to the
// heartbeat or to the other line's ServiceChange): the gateway registers
// again with the same controller, on the same entity; the controller then
// accepts the lines, then ROOT. The lines end registered, through the
// gateway's own registration up-calls.

#include <sched.h>

#include <cstring>
#include <deque>
#include <regex>
#include <set>
#include <string>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "termmgr/tests/client_s1/events_testkit.h"
#include "testing/h248_transactions.h"
#include "testing/wait_bounds.h"

namespace {

// The line event queue of this test process is its own where it may be.
const bool g_privateIpc = unshare(CLONE_NEWIPC) == 0;

enum class Trigger { LineNotify, Heartbeat, OtherLineServiceChange };

struct Crossing {
    const char* name;
    Trigger trigger;
};

std::string crossingName(const ::testing::TestParamInfo<Crossing>& info)
{
    return info.param.name;
}

class LineAcceptedWhileRegisteringAgain : public EventFlow, public ::testing::WithParamInterface<Crossing> {
protected:
    void SetUp() override
    {
        (void)g_privateIpc;
        tavgwTestTwoLinesInUse();
        if (GetParam().trigger == Trigger::Heartbeat) {
            iHeartBeatMode = 1;
            iHeartBeatCycle = 1;
            iHeartBeatCnt = 3;
        }
        EventFlow::SetUp();
        // Long past what the test takes to answer: no request of the test
        // times out.
        stack_.maxTotalRetransTime = int64_t{10000} * 1000000;
    }

    void TearDown() override
    {
        znMegacoRegisterSetAppCalls(nullptr);
        EventFlow::TearDown();
        // The stack is gone, and an up-call it was making with it: the line
        // registration under way ends, and none starts one again.
        MegacoGatewayStopPhoneRegister();
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
        iHeartBeatCnt = 0;
        iHeartBeatFailures = 0;
    }

    // The next transaction request from the gateway that matches, read from
    // the datagrams (several may share one); a request seen before (sent
    // again) is skipped. "" at the bound.
    std::string nextRequest(const std::string& pattern, int boundMs = zntest::kAnswerMs)
    {
        const std::regex wanted(pattern);
        zntest::Deadline deadline(boundMs);
        for (;;) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if (std::regex_search(*it, wanted)) {
                    std::string found = *it;
                    inbox_.erase(it);
                    return found;
                }
            }
            const std::string text = mgc().receiveMatching(R"((T|Transaction)\s*=\s*\d+)", deadline);
            if (text.empty()) {
                return "";
            }
            for (const std::string& one : zntest::splitTransactions(text)) {
                if (seen_.insert(requestId(one)).second) {
                    inbox_.push_back(one);
                }
            }
        }
    }

    void answer(const std::string& request, const std::string& body)
    {
        mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(requestId(request)) + " { " + body + " }");
    }

    // The gateway's Error 504 answer to what the case has it crossed by.
    void askToRegisterAgain(const std::string& otherLine)
    {
        std::string request;
        std::string refused;
        switch (GetParam().trigger) {
        case Trigger::LineNotify: {
            const std::string armed = modify("line/1", "Events = 1 { al/of }");
            ASSERT_FALSE(armed.empty());
            ASSERT_FALSE(hasError(armed)) << armed;
            event(0, "al", "of");
            request = nextRequest("al/of");
            refused = "Context = - { Notify = line/1 { Error = 504 { \"Service Restart\" } } }";
            break;
        }
        case Trigger::Heartbeat:
            request = nextRequest("it/ito");
            refused = "Context = - { Notify = ROOT { Error = 504 { \"Service Restart\" } } }";
            break;
        case Trigger::OtherLineServiceChange:
            request = otherLine;
            refused = "Context = - { ServiceChange = line/2 { Error = 504 { \"Service Restart\" } } }";
            break;
        }
        ASSERT_FALSE(request.empty());
        answer(request, refused);
    }

    std::deque<std::string> inbox_;
    std::set<uint32_t> seen_;
};

TEST_P(LineAcceptedWhileRegisteringAgain, ReadsRegistered)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    znMegacoRegisterSetAppCalls(&kGatewayCalls);
    ZnMegacoServiceChangeDescriptor restart;
    znMegacoServiceChangeDescriptorConstruct(&restart);
    znMegacoServiceChangeDescriptorSetMethod(&restart, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&restart, 900);
    znMegacoTermMgrRegisterTerm(&manager_, line(0), &restart);
    znMegacoTermMgrRegisterTerm(&manager_, line(1), &restart);
    znMegacoServiceChangeDescriptorDestruct(&restart);
    const std::string first = nextRequest(R"((SC|ServiceChange)\s*=\s*line/1)");
    const std::string second = nextRequest(R"((SC|ServiceChange)\s*=\s*line/2)");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    ASSERT_NO_FATAL_FAILURE(askToRegisterAgain(second));
    const std::string again = nextRequest(R"((SC|ServiceChange)\s*=\s*ROOT)");
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(waitUntil([&] { return iRegisterState.load() == 4; })) << "not registering again";
    answer(first, "Context = - { ServiceChange = line/1 }");
    if (GetParam().trigger != Trigger::OtherLineServiceChange) {
        answer(second, "Context = - { ServiceChange = line/2 }");
    }
    // What the controller sent before ROOT's acceptance has reached the
    // gateway first: each line's acceptance, which its handling may take
    // after the next datagram's.
    const int accepted = GetParam().trigger == Trigger::OtherLineServiceChange ? 1 : 2;
    for (int index = 0; index < accepted; ++index) {
        ASSERT_TRUE(waitUntil([&] { return g_tavgw_line_reg_saved[index].load() != 0; }, zntest::kAnswerMs))
            << "line " << index + 1 << "'s acceptance never reached the gateway";
    }
    answer(again, "Context = - { ServiceChange = ROOT }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));

    for (int index = 0; index < accepted; ++index) {
        EXPECT_EQ(g_tavgw_line_reg[index].registered.load(), 1u) << "line " << index + 1;
        EXPECT_EQ(g_tavgw_pots_line[index].pots_state.load(), static_cast<uint32_t>(MEGACO_PORT_ONHOOK))
            << "line " << index + 1;
    }
    if (accepted == 1) {
        // The line the controller refused registers anew.
        ZnMmpClientMsg message{};
        ASSERT_TRUE(waitUntil([&] { return znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK; }));
        EXPECT_EQ(message.body.line, 1);
        EXPECT_EQ(message.body.command, ZN_MMP_CLIENT_CMD_REGISTER);
    }
}

INSTANTIATE_TEST_SUITE_P(Crossings, LineAcceptedWhileRegisteringAgain,
                         ::testing::Values(Crossing{"LineNotify", Trigger::LineNotify},
                                           Crossing{"Heartbeat", Trigger::Heartbeat},
                                           Crossing{"OtherLineServiceChange", Trigger::OtherLineServiceChange}),
                         crossingName);

} // namespace
