#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "termmgr/znmegacocontext.h"
#include "termmgr/tests/client_termmgr/register_testkit.h"
#include "testing/wait_bounds.h"

namespace {

TEST_F(TermMgrRegister, ErrorFromTheFirstControllerFailsOverToTheSecondThenLinesRegister)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.40"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.41"));
    UdpPeer b(zntest::loopbackAddress("127.0.82.42"));
    startWith({&a, &b});

    const std::string first = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(has(first, R"((MT|Method)\s*=\s*(RS|Restart))")) << first;
    EXPECT_TRUE(has(first, "901")) << first;
    a.sendTo(ip_, replyTo(a, first, "ServiceChange = ROOT { Error = 502 { \"Not Ready\" } }"));

    const std::string second = b.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(has(second, R"((MT|Method)\s*=\s*(FL|Failover))")) << second;
    EXPECT_TRUE(has(second, "909")) << second;
    b.sendTo(ip_, replyTo(b, second, "ServiceChange = ROOT"));
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    EXPECT_EQ(iRegisterState.load(), 1u);

    std::set<std::string> asked;
    for (int i = 0; i < 2; ++i) {
        const std::string line = next(b, R"((SC|ServiceChange)\s*=\s*line/)");
        ASSERT_FALSE(line.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(line/\d)")));
        asked.insert(m[0]);
        b.sendTo(ip_, b.header() + "Reply = " + std::to_string(idOf(line, "(SC|ServiceChange)\\s*=\\s*" + m[0].str())) +
                          " { Context = - { ServiceChange = " + m[0].str() + " } }");
    }
    EXPECT_EQ(asked, (std::set<std::string>{"line/1", "line/2"}));
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));
    const std::vector<std::string> registered = lines();
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), asked);
}

TEST_F(TermMgrRegister, EveryControllerFailingPausesBeforeTheHeadAgain)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.43"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.44"));
    UdpPeer b(zntest::loopbackAddress("127.0.82.45"));
    UdpPeer c(zntest::loopbackAddress("127.0.82.46"));
    startWith({&a, &b, &c});
    struct Step {
        UdpPeer* peer;
        const char* method;
        const char* reason;
    };
    const Step steps[] = {{&a, "(RS|Restart)", "901"}, {&b, "(FL|Failover)", "909"}, {&c, "(FL|Failover)", "909"}};
    std::chrono::steady_clock::time_point lastRefusal;
    uint32_t firstToA = 0;
    for (const Step& step : steps) {
        const std::string sc = step.peer->receiveMatching(kRootServiceChange);
        ASSERT_FALSE(sc.empty()) << step.peer->ip();
        EXPECT_TRUE(has(sc, std::string(R"((MT|Method)\s*=\s*)") + step.method)) << sc;
        EXPECT_TRUE(has(sc, step.reason)) << sc;
        if (step.peer == &a) {
            firstToA = idOf(sc, kRootServiceChange);
        }
        // Taken before the refusal leaves: the gateway's pause cannot begin
        // earlier, however late this thread runs again.
        lastRefusal = std::chrono::steady_clock::now();
        step.peer->sendTo(ip_, replyTo(*step.peer, sc, "ServiceChange = ROOT { Error = 502 { \"Not Ready\" } }"));
    }
    // A copy of the first request, sent again before its refusal came in (a
    // loaded machine), is not the registration starting over.
    zntest::Deadline deadline(zntest::kAnswerMs);
    std::string again;
    do {
        again = a.receiveMatching(kRootServiceChange, deadline);
    } while (!again.empty() && idOf(again, kRootServiceChange) == firstToA);
    const auto pause = std::chrono::steady_clock::now() - lastRefusal;
    ASSERT_FALSE(again.empty());
    EXPECT_GE(pause, std::chrono::milliseconds(900));
    EXPECT_TRUE(has(again, R"((MT|Method)\s*=\s*(RS|Restart))")) << again;
    EXPECT_TRUE(has(again, "901")) << again;
}

TEST_F(TermMgrRegister, PendingFromTheFirstControllerMovesOnToTheSecond)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.58"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.59"));
    UdpPeer b(zntest::loopbackAddress("127.0.82.66"));
    startWith({&a, &b});
    const std::string first = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(first.empty());
    // The first controller is busy: it answers Pending to every copy of the
    // request, as a controller does. A Pending the gateway reads before it
    // has marked its request sent is not taken; the next copy's is.
    const std::string pending = a.header() + "Pending = " + std::to_string(requestId(first)) + " { }";
    a.sendTo(ip_, pending);
    std::string second;
    for (zntest::Deadline deadline(zntest::kAnswerMs); second.empty() && deadline.nextWaitMs() > 0;) {
        second = b.receiveMatching(kRootServiceChange, 50);
        if (second.empty() && requestId(a.receiveMatching(kRootServiceChange, 50)) == requestId(first)) {
            a.sendTo(ip_, pending);
        }
    }
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(has(second, R"((MT|Method)\s*=\s*(FL|Failover))")) << second;
    // A late reply of the first controller is not taken.
    a.sendTo(ip_, replyTo(a, first, "ServiceChange = ROOT"));
    b.sendTo(ip_, replyTo(b, second, "ServiceChange = ROOT"));
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    ZnMutexLock lock(&manager_.mutex);
    EXPECT_STREQ(znMegacoEntityAddressGetAddress(&manager_.lastRegisteredMgc), b.ip().c_str());
}

TEST_F(TermMgrRegister, EmptyControllerListBlocksNeitherRequestsNorTimers)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.47"));
    startWith({});
    std::atomic<bool> fired{false};
    ZnTimer timer;
    znTimerConstruct(&timer, 50, [](ZnTimer*, void* data) { static_cast<std::atomic<bool>*>(data)->store(true); },
                     &fired);
    ASSERT_TRUE(waitUntil([&] {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.walkRetryArmed != 0;
    }));
    ASSERT_EQ(znTimerStart(&timer), 1);
    EXPECT_TRUE(waitUntil([&] { return fired.load(); }));
    // A walk that held the manager's mutex would hold this request for good.
    std::future<uint32_t> state =
        std::async(std::launch::async, [&] { return znMegacoTermMgrGetRegisterState(&manager_); });
    ASSERT_EQ(state.wait_for(std::chrono::milliseconds(zntest::kAnswerMs)), std::future_status::ready);
    EXPECT_EQ(state.get(), ZN_MEGACO_REG_REGISTERING);

    // A controller added later is found by the next pass.
    UdpPeer late(zntest::loopbackAddress("127.0.82.48"));
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, late.ip().c_str(), "", 2944);
    znMegacoTermMgrAddMgcAddress(&manager_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    EXPECT_FALSE(late.receiveMatching(kRootServiceChange).empty());
}

TEST_F(TermMgrRegister, MgcIdToTryHandsOffToTheNamedController)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.49"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.50"));
    UdpPeer other(zntest::loopbackAddress("127.0.82.51"));
    ASSERT_TRUE(other.bound());
    startWith({&a});
    const std::string first = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(first.empty());
    a.sendTo(ip_, replyTo(a, first, "ServiceChange = ROOT { Services { MgcIdToTry = " + other.mid() + " } }"));
    const std::string handOff = other.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(handOff.empty());
    EXPECT_TRUE(has(handOff, R"((MT|Method)\s*=\s*(HO|HandOff))")) << handOff;
    other.sendTo(ip_, replyTo(other, handOff, "ServiceChange = ROOT"));
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
}

TEST_F(TermMgrRegister, HeartbeatsComeACycleApartAnd504RegistersAgain)
{
    iHeartBeatMode = 1;
    iHeartBeatCycle = 1;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.52"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.53"));
    startWith({&a});
    const std::string sc = next(a, kRootServiceChange);
    ASSERT_FALSE(sc.empty());
    a.sendTo(ip_, replyTo(a, sc, "ServiceChange = ROOT"));

    const std::string notifyPattern = R"((N|Notify)\s*=\s*ROOT\s*\{\s*(OE|ObservedEvents)\s*=\s*0\s*\{\s*it/ito)";
    const std::string beat = next(a, notifyPattern);
    ASSERT_FALSE(beat.empty());
    // The cycle runs from the reply: taken before it leaves, the gap is not
    // shortened by a late test thread. The upper bound tells one cycle from
    // none at all (a heartbeat never restarted, or on another clock), with
    // room for a loaded machine.
    const auto firstBeat = std::chrono::steady_clock::now();
    a.sendTo(ip_, replyTo(a, beat, "Notify = ROOT"));
    const std::string second = next(a, notifyPattern);
    ASSERT_FALSE(second.empty());
    const auto gap = std::chrono::steady_clock::now() - firstBeat;
    EXPECT_GE(gap, std::chrono::milliseconds(700));
    EXPECT_LE(gap, std::chrono::seconds(10 * iHeartBeatCycle));

    a.sendTo(ip_, replyTo(a, second, "Notify = ROOT { Error = 504 { \"Service Restart\" } }"));
    const std::string again = next(a, kRootServiceChange);
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(has(again, R"((MT|Method)\s*=\s*(RS|Restart))")) << again;
    EXPECT_EQ(iRegisterState.load(), 4u);
    a.sendTo(ip_, replyTo(a, again, "ServiceChange = ROOT"));
    EXPECT_TRUE(waitUntil([&] { return iRegisterState.load() == 1; }));
}

TEST_F(TermMgrRegister, UnansweredHeartbeatFailsOverToTheSameControllerAsDisconnected)
{
    iHeartBeatMode = 1;
    iHeartBeatCycle = 1;
    iHeartBeatCnt = 3;
    // The lines do not register here: only the heartbeat is left unanswered.
    znMegacoRegisterSetAppCalls(nullptr);
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.67"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.68"));
    startWith({&a});
    const std::string sc = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(sc.empty());
    a.sendTo(ip_, replyTo(a, sc, "ServiceChange = ROOT"));
    const std::string beat = a.receiveMatching(R"((N|Notify)\s*=\s*ROOT)");
    ASSERT_FALSE(beat.empty());
    // No answer: after the retransmissions the heartbeat has failed once,
    // below the limit, and the only controller is tried again as the one
    // last registered with.
    const std::string again = a.receiveMatching(kRootServiceChange, 30000);
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(has(again, R"((MT|Method)\s*=\s*(DC|Disconnected))")) << again;
    EXPECT_TRUE(has(again, "909")) << again;
    EXPECT_EQ(iHeartBeatFailures.load(), 1u);
    a.sendTo(ip_, replyTo(a, again, "ServiceChange = ROOT"));
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    EXPECT_TRUE(waitUntil([&] { return iHeartBeatFailures.load() == 0; }));
}

TEST_F(TermMgrRegister, HandOffFromTheControllerRegistersWithTheNamedOne)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.69"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.70"));
    UdpPeer other(zntest::loopbackAddress("127.0.82.71"));
    ASSERT_TRUE(other.bound());
    startWith({&a});
    const std::string sc = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(sc.empty());
    a.sendTo(ip_, replyTo(a, sc, "ServiceChange = ROOT"));
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    const std::string answer = ask(a, 95, "Context = - { ServiceChange = ROOT { Services { Method = HandOff, Reason = 903, "
                                          "MgcIdToTry = " + other.mid() + " } } }");
    EXPECT_FALSE(hasError(answer)) << answer;
    const std::string handOff = other.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(handOff.empty());
    EXPECT_TRUE(has(handOff, R"((MT|Method)\s*=\s*(HO|HandOff))")) << handOff;
}

TEST_F(TermMgrRegister, StopSendsForcedAndItsReplyUnregisters)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.54"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.55"));
    startWith({&a});
    const std::string sc = next(a, kRootServiceChange);
    ASSERT_FALSE(sc.empty());
    a.sendTo(ip_, replyTo(a, sc, "ServiceChange = ROOT"));
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));

    ZnMegacoServiceChangeDescriptor stop;
    znMegacoServiceChangeDescriptorConstruct(&stop);
    znMegacoServiceChangeDescriptorSetReason(&stop, 905);
    znMegacoTermMgrStop(&manager_, &stop);
    znMegacoServiceChangeDescriptorDestruct(&stop);
    EXPECT_EQ(iRegisterState.load(), 3u);
    const std::string forced = next(a, kRootServiceChange);
    ASSERT_FALSE(forced.empty());
    EXPECT_TRUE(has(forced, R"((MT|Method)\s*=\s*(FO|Forced))")) << forced;
    a.sendTo(ip_, replyTo(a, forced, "ServiceChange = ROOT"));
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_UNREGISTERED; }));
}

TEST_F(TermMgrRegister, ForcedServiceChangeFromTheControllerTakesTheGatewayOutOfService)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.56"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.57"));
    startWith({&a});
    const std::string sc = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(sc.empty());
    a.sendTo(ip_, replyTo(a, sc, "ServiceChange = ROOT"));
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    const std::string added = ask(a, 90, "Context = $ { Add = line/1 }");
    ASSERT_FALSE(hasError(added)) << added;
    ASSERT_EQ(contextCount(), 1u);

    const std::string forced =
        ask(a, 91, "Context = - { ServiceChange = ROOT { Services { Method = Forced, Reason = 905 } } }");
    ASSERT_FALSE(forced.empty());
    // The gateway empties its contexts once the request's actions are done;
    // wait for the effect rather than assume it came before the reply.
    EXPECT_TRUE(waitUntil([&] { return contextCount() == 0; })) << contextCount() << " contexts left";
    EXPECT_TRUE(waitUntil(
        [&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_OUT_OF_SERVICE; }));
    const std::string later =
        ask(a, 92, "Context = - { ServiceChange = ROOT { Services { Method = Restart, Reason = 900 } } }");
    EXPECT_NE(later.find("505"), std::string::npos) << later;
}

// The gateway announces a moved address to a controller that takes its
// time (a Pending, then silence): the gateway stays registered meanwhile, a
// line's event reaches the controller and the controller's commands are
// carried out; the late answer changes nothing.
TEST_F(TermMgrRegister, AnnouncedMoveKeepsTheGatewayRegisteredWhileTheControllerHoldsItsAnswer)
{
    // The lines do not register here: only the announcement goes unanswered.
    znMegacoRegisterSetAppCalls(nullptr);
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.72"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.73"));
    startWith({&a});
    registerWithFirst(a);
    ASSERT_FALSE(HasFatalFailure());
    const std::string armed = ask(a, 100, "Context = - { Modify = line/1 { Events = 7 { al/on } } }");
    ASSERT_FALSE(armed.empty());
    ASSERT_FALSE(hasError(armed)) << armed;

    znMegacoTermMgrAnnounceMove(&manager_);
    const std::string announced = a.receiveMatching(kRootServiceChange);
    ASSERT_FALSE(announced.empty());
    EXPECT_TRUE(has(announced, R"((MT|Method)\s*=\s*(RS|Restart))")) << announced;
    EXPECT_TRUE(has(announced, "900")) << announced;
    a.sendTo(ip_, a.header() + "Pending = " + std::to_string(requestId(announced)) + " { }");
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
    EXPECT_EQ(iRegisterState.load(), 1u);

    const std::string audit = ask(a, 101, "Context = - { AuditValue = line/1 { Audit { Events } } }");
    ASSERT_FALSE(audit.empty());
    EXPECT_FALSE(hasError(audit)) << audit;
    EXPECT_TRUE(has(audit, "al/on")) << audit;
    znMdmTermProcessEvent(lines_[0], "al", "on", nullptr, nullptr);
    const std::string notify = a.receiveMatching(R"((N|Notify)\s*=\s*line/1)");
    ASSERT_FALSE(notify.empty());
    EXPECT_TRUE(has(notify, R"((OE|ObservedEvents)\s*=\s*7\s*\{[^}]*al/on)")) << notify;
    // A resent announcement may travel in the same message: the reply goes
    // to the Notify's own transaction.
    std::smatch own;
    ASSERT_TRUE(std::regex_search(
        notify, own,
        std::regex(R"((?:T|Transaction)\s*=\s*(\d+)\s*\{\s*(?:C|Context)\s*=\s*-\s*\{\s*(?:N|Notify)\s*=\s*line/1)")))
        << notify;
    a.sendTo(ip_, a.header() + "Reply = " + own[1].str() + " { Context = - { Notify = line/1 } }");

    // The answer comes late; the gateway was registered all along and
    // nothing fails over once the announcement's time is up.
    a.sendTo(ip_, replyTo(a, announced, "ServiceChange = ROOT"));
    EXPECT_TRUE(a.receiveMatching(kRootServiceChange + R"([\s\S]*909)", 4000).empty());
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
    EXPECT_EQ(iRegisterState.load(), 1u);
}

// An announcement the controller never answers, or refuses, leads into the
// failover like any lost registration: the lines are reset and the next
// controller of the list is asked.
TEST_F(TermMgrRegister, AnnouncedMoveUnansweredOrRefusedFailsOver)
{
    static std::atomic<int> resets{0};
    const ZnMegacoRegisterAppCalls resetOnly = {[] { ++resets; }, nullptr, nullptr, nullptr};
    znMegacoRegisterSetAppCalls(&resetOnly);
    resets = 0;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.74"));
    UdpPeer a(zntest::loopbackAddress("127.0.82.75"));
    UdpPeer b(zntest::loopbackAddress("127.0.82.76"));
    startWith({&a, &b});
    registerWithFirst(a);
    ASSERT_FALSE(HasFatalFailure());

    struct Case {
        const char* name;
        UdpPeer* from;
        UdpPeer* to;
        const char* answer; // "" for none
        const char* method;
        const char* reason;
    };
    const Case cases[] = {
        {"unanswered", &a, &b, "", "(FL|Failover)", "909"},
        {"refused", &b, &a, "ServiceChange = ROOT { Error = 502 { \"Not Ready\" } }", "(RS|Restart)", "901"},
    };
    int expectedResets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        znMegacoTermMgrAnnounceMove(&manager_);
        // Copies of the registration before it may come first (sent again
        // while its reply was on its way).
        const std::string announced = c.from->receiveMatching(kRootServiceChange + R"([\s\S]*900)");
        ASSERT_FALSE(announced.empty());
        if (c.answer[0] != '\0') {
            c.from->sendTo(ip_, replyTo(*c.from, announced, c.answer));
        }
        // Copies of an earlier announcement may still wait there.
        const std::string next = c.to->receiveMatching(kRootServiceChange + R"([\s\S]*)" + c.reason, zntest::kAnswerMs);
        ASSERT_FALSE(next.empty());
        EXPECT_TRUE(has(next, std::string(R"((MT|Method)\s*=\s*)") + c.method)) << next;
        EXPECT_EQ(resets.load(), ++expectedResets);
        c.to->sendTo(ip_, replyTo(*c.to, next, "ServiceChange = ROOT"));
        ASSERT_TRUE(
            waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    }
}

} // namespace
