/*
 * Collects what the termination manager sends to a plain UDP peer acting as controller, and hands
 * those messages to an external decoder; the test skips when the decoder's tools are missing.
 * TearDown clears the heartbeat settings the test turned on, after the fixture has taken the
 * gateway down.
 */
#include <string>
#include <vector>

#include "termmgr/tests/client_termmgr/termmgr_testkit.h"
#include "testing/external_tools.h"

namespace {

class TermMgrH248Check : public TermMgrFixture {
protected:
    void TearDown() override
    {
        TermMgrFixture::TearDown();
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
    }
};

// What the termination manager sends: its registration, the 505 before
// registration, a reply carrying ROOT's properties, a wildcard error and a
// heartbeat Notify, as the independent decoder reads them.
TEST_F(TermMgrH248Check, IndependentDecoderAcceptsTheManagersMessages)
{
    const std::string missing = h248CheckMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // These are set before the gateway starts, so its manager runs with a heartbeat, and the last
    // message awaited is that heartbeat's Notify on ROOT.
    iHeartBeatMode = 1;
    iHeartBeatCycle = 1;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.80"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.81"));
    ASSERT_TRUE(mgc.bound());
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, mgc.ip().c_str(), "", 2944);
    znMegacoTermMgrAddMgcAddress(&manager_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    MegacoMgrStart(&manager_, nullptr, 0);

    std::vector<std::string> messages;
    const std::string sc = mgc.receiveMatching(kServiceChangeRequest);
    messages.push_back(sc);
    // This audit is sent before the ServiceChange is answered, while the gateway is not yet
    // registered, which is how it draws the 505.
    messages.push_back(ask(mgc, 11, "Context = - { AuditValue = ROOT { Audit { } } }"));
    mgc.sendTo(ip_, mgc.header() + "Reply = " + std::to_string(requestId(sc)) + " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    messages.push_back(ask(mgc, 12, "Context = - { AuditValue = ROOT { Audit { Media, Packages } } }"));
    messages.push_back(ask(mgc, 13, "Context = * { AuditValue = * { Audit { } } }"));
    messages.push_back(ask(mgc, 14, "Context = - { AuditCapability = line/1 { Audit { Packages } } }"));
    messages.push_back(mgc.receiveMatching(R"((N|Notify)\s*=\s*ROOT)"));

    for (size_t i = 0; i < messages.size(); ++i) {
        // An empty entry means that message never arrived; the index streamed out names which one.
        ASSERT_FALSE(messages[i].empty()) << i;
    }
    const H248CheckVerdict verdict = h248Check(messages);
    EXPECT_EQ(verdict.status, 0) << verdict.report;
}

} // namespace
