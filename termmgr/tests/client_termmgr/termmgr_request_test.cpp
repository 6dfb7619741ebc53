#include <random>

#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/tests/client_termmgr/termmgr_testkit.h"

namespace {

class TermMgrRequest : public TermMgrFixture {};

TEST_F(TermMgrRequest, RequestBeforeRegistrationGets505AndIsServedOnceRegistered)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.10"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.11"));
    ASSERT_TRUE(mgc.bound());
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, mgc.ip().c_str(), "", 2944);
    znMegacoTermMgrRestartRegistration(&manager_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    const std::string sc = mgc.receiveMatching(kServiceChangeRequest);
    ASSERT_NE(sc.find("ROOT"), std::string::npos) << sc;

    const std::string early = ask(mgc, 7, "Context = - { AuditValue = ROOT { Audit { Media } } }");
    EXPECT_NE(early.find("505"), std::string::npos) << early;
    EXPECT_NE(early.find("Command Received before Restart Response"), std::string::npos) << early;

    mgc.sendTo(ip_, mgc.header() + "Reply = " + std::to_string(requestId(sc)) + " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    const std::string served = ask(mgc, 8, "Context = - { AuditValue = ROOT { Audit { Media } } }");
    EXPECT_EQ(served.find("505"), std::string::npos) << served;
    EXPECT_NE(served.find("maxNumberOfContexts"), std::string::npos) << served;
    EXPECT_NE(served.find("4294967295"), std::string::npos) << served;
}

// Port 2944 of the gateway's address is taken already (by a process that
// claims no block of its own): the gateway binds in another block, the
// addresses the test names after it follow it there, and its controller
// registers it.
TEST_F(TermMgrRequest, AGatewayWhoseAddressIsTakenBindsInAnotherBlock)
{
    const std::string taken = zntest::loopbackAddress("127.0.82.26");
    UdpPeer holder(taken);
    ASSERT_TRUE(holder.bound());
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.26"));
    EXPECT_NE(ip_, taken);
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.27"));
    ASSERT_TRUE(mgc.bound());
    EXPECT_EQ(ip_.substr(0, ip_.rfind('.')), mgc.ip().substr(0, mgc.ip().rfind('.'))) << "not in one block";
    registerWith(mgc);
    const std::string served = ask(mgc, 9, "Context = - { AuditValue = ROOT { Audit { Media } } }");
    EXPECT_NE(served.find("maxNumberOfContexts"), std::string::npos) << served;
}

TEST_F(TermMgrRequest, ContextErrors)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.12"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.13"));
    ASSERT_TRUE(mgc.bound());
    registerWith(mgc);

    const std::string unknown = ask(mgc, 20, "Context = 99 { AuditValue = line/1 { Audit { } } }");
    EXPECT_NE(unknown.find("411"), std::string::npos) << unknown;

    const std::string none = ask(mgc, 21, "Context = * { AuditValue = * { Audit { } } }");
    EXPECT_NE(none.find("431"), std::string::npos) << none;
    EXPECT_TRUE(std::regex_search(none, std::regex(R"((C|Context)\s*=\s*\*)"))) << none;

    {
        ZnMutexLock lock(&manager_.mutex);
        mdm_.maxNumberOfContexts = 0;
    }
    const std::string full = ask(mgc, 22, "Context = $ { Add = line/1 }");
    EXPECT_NE(full.find("412"), std::string::npos) << full;
    EXPECT_NE(full.find("No ContextIDs available"), std::string::npos) << full;
    EXPECT_EQ(contextCount(), 0u);
    const std::string next = ask(mgc, 23, "Context = - { AuditValue = ROOT { Audit { Media } } }");
    EXPECT_NE(next.find("4294967295"), std::string::npos) << next;
}

TEST_F(TermMgrRequest, ContextIdsWrapAfterTheLastOne)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.14"));
    manager_.lastContextId = 0xFFFFFFFDu;
    EXPECT_EQ(znMegacoTermMgrNextContextId(&manager_), 0xFFFFFFFEu);
    EXPECT_EQ(znMegacoTermMgrNextContextId(&manager_), 1u);
}

TEST_F(TermMgrRequest, OutOfServiceLineStopsEventsAndSetsItsServiceWord)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.15"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.16"));
    ASSERT_TRUE(mgc.bound());
    registerWith(mgc);

    const std::string out =
        ask(mgc, 30, "Context = - { Modify = line/1 { Media { TerminationState { ServiceStates = OutOfService } } } }");
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(hasError(out)) << out;
    EXPECT_EQ(line(0)->outOfService.load(), 1u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state.load(), TAVGW_SERVICE_STATE_OUT);
    EXPECT_EQ(_ZnListZnMegacoCurSignalSize(&line(0)->currentSignals), 0u);
    znMdmTermProcessEvent(lines_[0], "al", "of", nullptr, nullptr);
    {
        ZnMutexLock lock(&line(0)->eventMutex);
        EXPECT_EQ(_ZnListZnMegacoObservedEventSize(&line(0)->pendingEvents), 0u);
    }

    const std::string audit = "Context = - { AuditValue = line/1 { Audit { Media } } }";
    const std::string outAudit = ask(mgc, 32, audit);
    EXPECT_TRUE(std::regex_search(outAudit, std::regex(R"((SI|ServiceStates)\s*=\s*(OS|OutOfService))"))) << outAudit;

    const std::string back = ask(mgc, 31, "Context = - { ServiceChange = line/1 { Services { Method = Restart } } }");
    EXPECT_FALSE(hasError(back)) << back;
    EXPECT_EQ(line(0)->outOfService.load(), 0u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state.load(), TAVGW_SERVICE_IN);
    // The state the controller set by TerminationState is not what the
    // audit answers once a ServiceChange restored the line.
    const std::string backAudit = ask(mgc, 33, audit);
    EXPECT_TRUE(std::regex_search(backAudit, std::regex(R"((SI|ServiceStates)\s*=\s*(IV|InService))"))) << backAudit;
}

TEST_F(TermMgrRequest, CapabilityAuditOfPackagesIsIllegal)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.17"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.18"));
    ASSERT_TRUE(mgc.bound());
    registerWith(mgc);
    const std::string reply = ask(mgc, 40, "Context = - { AuditCapability = line/1 { Audit { Packages } } }");
    EXPECT_NE(reply.find("447"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Descriptor not legal in this command"), std::string::npos) << reply;
}

TEST_F(TermMgrRequest, OtherSendersAreDroppedWithoutAnswerOrEntity)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.19"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.20"));
    UdpPeer stranger(zntest::loopbackAddress("127.0.82.21"));
    ASSERT_TRUE(mgc.bound());
    ASSERT_TRUE(stranger.bound());
    registerWith(mgc);
    ASSERT_TRUE(waitUntil([&] { return liveTcbs() == 0; }));
    const uint32_t entities = remoteEntities();

    // The stranger claims the controller's mId: it proves nothing.
    stranger.sendTo(ip_, mgc.header() +
                             "Transaction = 50 { Context = - { Modify = line/1 { Media { TerminationState { "
                             "ServiceStates = OutOfService } } } } }");
    EXPECT_TRUE(stranger.receive(500).empty());
    ASSERT_TRUE(waitUntil([&] { return manager_.refusedMessages.load() == 1; }));
    EXPECT_EQ(line(0)->outOfService.load(), 0u);
    EXPECT_EQ(remoteEntities(), entities);

    // A flood of parsable requests with random mIds and syntax errors, from
    // other addresses and ports.
    std::mt19937 random(7);
    UdpPeer other("127.0.82.22", 0);
    for (int i = 0; i < 10000; ++i) {
        UdpPeer& from = (i % 2) == 0 ? stranger : other;
        const std::string mid = "[10." + std::to_string(random() % 256) + "." + std::to_string(random() % 256) +
                                ".1]:" + std::to_string(1000 + random() % 60000);
        const std::string body = (i % 10) == 0 ? "garbage {" : "Transaction = " + std::to_string(i + 1) +
                                                                   " { Context = - { AuditValue = ROOT { Audit { } } } }";
        from.sendTo(ip_, "MEGACO/1 " + mid + "\n" + body);
        if (i % 100 == 99) {
            // Paced by the gateway's own count, so few datagrams are lost
            // on a busy machine.
            const uint32_t target = static_cast<uint32_t>(i) + 2;
            waitUntil([&] { return manager_.refusedMessages.load() >= target; }, 200);
        }
    }
    waitUntil([&] { return manager_.refusedMessages.load() >= 10001; }, 2000);
    EXPECT_GE(manager_.refusedMessages.load(), 9001u);
    EXPECT_EQ(remoteEntities(), entities);
    EXPECT_EQ(liveTcbs(), 0u);
    EXPECT_TRUE(stranger.receive(200).empty());

    // The controller is still served.
    const std::string served = ask(mgc, 60, "Context = - { AuditValue = ROOT { Audit { Media } } }");
    EXPECT_NE(served.find("maxNumberOfContexts"), std::string::npos) << served;
}

TEST_F(TermMgrRequest, SubtractAllInEveryContextDeletesThemDuringTheWalk)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.23"));
    UdpPeer mgc(zntest::loopbackAddress("127.0.82.24"));
    ASSERT_TRUE(mgc.bound());
    registerWith(mgc);
    const std::string first = ask(mgc, 70, "Context = $ { Add = line/1 }");
    const std::string second = ask(mgc, 71, "Context = $ { Add = line/2 }");
    EXPECT_FALSE(hasError(first)) << first;
    EXPECT_FALSE(hasError(second)) << second;
    ASSERT_EQ(contextCount(), 2u);

    const std::string all = ask(mgc, 72, "Context = * { Subtract = * }");
    EXPECT_FALSE(hasError(all)) << all;
    EXPECT_EQ(contextCount(), 0u);
    EXPECT_EQ(line(0)->inNullContext, 1u);
    EXPECT_EQ(line(1)->inNullContext, 1u);
}

TEST_F(TermMgrRequest, TerminationWithQueuedEventsIsDestroyedWithoutWaitingForThem)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.25"));
    ZnMegacoTerm* term = line(1);
    // Busy as under a command: its events stay pending and it is scheduled
    // again and again by its retry timer.
    znMegacoTermLock(term);
    for (int i = 0; i < 50; ++i) {
        znMdmTermProcessEvent(lines_[1], "al", "of", nullptr, nullptr);
    }
    znMegacoTermUnlock(term);
    for (int i = 0; i < 50; ++i) {
        znMdmTermProcessEvent(lines_[1], "al", "on", nullptr, nullptr);
    }
    EXPECT_EQ(znMdmTermMgrUnregisterTerm(&mdm_, lines_[1], nullptr), 1);
    lines_[1] = nullptr;
    EXPECT_EQ(znMegacoTermMgrFindTerm(&manager_, "line/2"), nullptr);
}

} // namespace
