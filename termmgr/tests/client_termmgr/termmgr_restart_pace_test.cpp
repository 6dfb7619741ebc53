// The pace of the registrations again that Error 504 asks for: at once the
// first time, then after a pause that grows while refusals repeat; at once
// again once the refused termination is accepted, after a quiet spell, and
// with another controller.

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "termmgr/tests/client_termmgr/register_testkit.h"
#include "termmgr/znmegacoevent.h"

namespace {

using Clock = std::chrono::steady_clock;

const auto kAtOnce = std::chrono::milliseconds(2000);
const auto kPaused = std::chrono::milliseconds(2800);
const std::string kLineServiceChange = R"((SC|ServiceChange)\s*=\s*line/\d)";

class TermMgrRestartPace : public TermMgrRegister {
protected:
    using Lines = std::map<std::string, std::string>;

    // A request on term answered: accepted, or refused with 504.
    void answer(UdpPeer& mgc, const std::string& request, const std::string& term, bool refuse)
    {
        const std::string command = has(request, "(N|Notify)\\s*=\\s*" + term) ? "Notify" : "ServiceChange";
        const std::string body = command + " = " + term + (refuse ? " { Error = 504 { \"Service Restart\" } }" : "");
        mgc.sendTo(ip_, mgc.header() + "Reply = " +
                            std::to_string(idOf(request, "(SC|ServiceChange|N|Notify)\\s*=\\s*" + term)) +
                            " { Context = - { " + body + " } }");
        answeredAt_ = Clock::now();
    }

    // The registration (again) with mgc, accepted: how long after the test's
    // last answer it came. The lines' ServiceChanges that follow (count of
    // them) are kept in lines, by name, for the test to answer; accepted when
    // lines is null.
    Clock::duration registrationAgain(UdpPeer& mgc, Lines* lines, int count = 2)
    {
        const std::string sc = next(mgc, kRootServiceChange);
        const Clock::duration after = Clock::now() - answeredAt_;
        EXPECT_FALSE(sc.empty()) << "no registration (again) with " << mgc.ip();
        if (sc.empty()) {
            return Clock::duration::max();
        }
        answer(mgc, sc, "ROOT", false);
        for (int i = 0; i < count; ++i) {
            const std::string line = next(mgc, kLineServiceChange);
            std::smatch m;
            EXPECT_TRUE(std::regex_search(line, m, std::regex(R"(line/\d)"))) << "a line was not sent";
            if (lines != nullptr) {
                (*lines)[m[0].str()] = line;
            } else {
                answer(mgc, line, m[0].str(), false);
            }
        }
        return after;
    }

    // A registration with mgc accepted, then line/2 accepted and line/1
    // refused, refuseAfterMs later.
    Clock::duration roundRefusingLine1(UdpPeer& mgc, int refuseAfterMs = 0)
    {
        Lines lines;
        const Clock::duration after = registrationAgain(mgc, &lines);
        answer(mgc, lines["line/2"], "line/2", false);
        usleep(static_cast<useconds_t>(refuseAfterMs) * 1000);
        answer(mgc, lines["line/1"], "line/1", true);
        return after;
    }

    void answerHeartbeat(UdpPeer& mgc, bool refuse)
    {
        const std::string beat = next(mgc, R"((N|Notify)\s*=\s*ROOT)");
        ASSERT_FALSE(beat.empty()) << "no heartbeat";
        answer(mgc, beat, "ROOT", refuse);
    }

    // A Notify of the line, as the event thread sends one, answered.
    void notified(UdpPeer& mgc, const char* termId, bool refuse)
    {
        ZnMegacoObservedEventsDescriptor observed;
        znMegacoObservedEventsDescriptorConstructA(&observed, 0, &znDefaultAlloc);
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstructA(&name, "al", "of", &znDefaultAlloc);
        ZnMegacoTimeStamp noTime;
        znMegacoTimeStampConstruct(&noTime);
        ZnMegacoObservedEvent event;
        znMegacoObservedEventConstructA(&event, &name, &noTime, &znDefaultAlloc);
        znMegacoObservedEventsDescriptorAddEvent(&observed, &event);
        znMegacoContextSendNotify(manager_.nullContext, termId, &observed, nullptr);
        znMegacoObservedEventDestruct(&event);
        znMegacoPackageItemDestruct(&name);
        znMegacoObservedEventsDescriptorDestruct(&observed);
        const std::string sent = next(mgc, std::string(R"((N|Notify)\s*=\s*)") + termId);
        ASSERT_FALSE(sent.empty()) << termId << "'s Notify was not sent";
        answer(mgc, sent, termId, refuse);
    }

    Clock::time_point answeredAt_;
};

// The refused request is a line's ServiceChange or the heartbeat.
struct SourceCase {
    const char* name;
    bool heartbeat; // the heartbeat is refused, else line/1's ServiceChange
};

class TermMgrRestartPaceSources : public TermMgrRestartPace, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(TermMgrRestartPaceSources, RefusalsRepeatedArePacedUntilTheRefusedIsAccepted)
{
    const bool heartbeat = GetParam().heartbeat;
    if (heartbeat) {
        iHeartBeatMode = 1;
        iHeartBeatCycle = 1;
    }
    ASSERT_NO_FATAL_FAILURE(startGateway(heartbeat ? "127.0.82.90" : "127.0.82.92"));
    UdpPeer a(zntest::loopbackAddress(heartbeat ? "127.0.82.91" : "127.0.82.93"));
    startWith({&a});
    // One round: the registration (again), then the refused request
    // refused once more.
    auto round = [&] {
        if (!heartbeat) {
            return roundRefusingLine1(a);
        }
        const Clock::duration after = registrationAgain(a, nullptr);
        answerHeartbeat(a, true);
        return after;
    };

    round();
    EXPECT_LT(round(), kAtOnce) << "the first registration again waited";
    Lines lines;
    EXPECT_GE(registrationAgain(a, heartbeat ? nullptr : &lines), kPaused) << "a refusal repeated was not paced";

    // Accepted, then refused again: a line's acceptance, then the other
    // line's refusal.
    if (heartbeat) {
        ASSERT_NO_FATAL_FAILURE(answerHeartbeat(a, false));
        ASSERT_NO_FATAL_FAILURE(answerHeartbeat(a, true));
    } else {
        answer(a, lines["line/1"], "line/1", false);
        usleep(300 * 1000);
        answer(a, lines["line/2"], "line/2", true);
    }
    EXPECT_LT(registrationAgain(a, nullptr), kAtOnce) << "the pause did not start over once accepted";
}

INSTANTIATE_TEST_SUITE_P(Sources, TermMgrRestartPaceSources,
                         ::testing::Values(SourceCase{"Heartbeat", true}, SourceCase{"LineServiceChange", false}),
                         [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// A controller that refuses for ever and takes its time to refuse (some
// seconds, within the gateway's retransmission time): each refusal answers
// the registration again the gateway just sent, so the registrations again
// keep their pace; none is taken for a first after a quiet spell.
TEST_F(TermMgrRestartPace, RefusalsSlowToComeKeepThePace)
{
    // More than twice the first pause.
    constexpr int kRefuseAfterMs = 6500;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.84.60"));
    UdpPeer a(zntest::loopbackAddress("127.0.84.61"));
    startWith({&a});
    roundRefusingLine1(a);
    roundRefusingLine1(a, kRefuseAfterMs);
    EXPECT_GE(roundRefusingLine1(a, kRefuseAfterMs), kPaused) << "a slow refusal was taken for a first";
    EXPECT_GE(roundRefusingLine1(a), kPaused) << "a slow refusal reset the pace";
}

// A pause armed by one controller's refusals is not the next controller's:
// once the gateway is with another one (a hand-off, a registration the
// configuration restarts, a failover), that one's first refusal is met at
// once, not after what is left of the pause (12 s after a's fourth refusal).
enum class Move { HandOff, ConfigRestart, Failover };

struct MoveCase {
    const char* name;
    Move move;
};

class TermMgrRestartPaceMoves : public TermMgrRestartPace, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TermMgrRestartPaceMoves, TheNextControllersFirstRefusalIsMetAtOnce)
{
    const Move move = GetParam().move;
    const std::string d = std::to_string(static_cast<int>(move));
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.83.1" + d));
    UdpPeer a(zntest::loopbackAddress("127.0.83.2" + d));
    UdpPeer b(zntest::loopbackAddress("127.0.83.3" + d));
    ASSERT_TRUE(b.bound());
    if (move == Move::Failover) {
        startWith({&a, &b});
    } else {
        startWith({&a});
    }
    for (int round = 0; round < 4; ++round) {
        roundRefusingLine1(a);
    }
    ASSERT_TRUE(waitUntil([&] {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.restartArmed != 0;
    })) << "the fourth refusal armed no pause";

    if (move == Move::HandOff) {
        const std::string answer = ask(a, 95, "Context = - { ServiceChange = ROOT { Services { Method = HandOff, "
                                              "Reason = 903, MgcIdToTry = " + b.mid() + " } } }");
        ASSERT_FALSE(answer.empty()) << "the hand-off was not answered";
    } else if (move == Move::Failover) {
        // The controller refuses the announcement of a moved address: the
        // gateway fails over to the next controller of its list.
        znMegacoTermMgrAnnounceMove(&manager_);
        const std::string announced = next(a, kRootServiceChange);
        ASSERT_FALSE(announced.empty()) << "no announcement";
        a.sendTo(ip_, replyTo(a, announced, "ServiceChange = ROOT { Error = 502 { \"Not Ready\" } }"));
    } else {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, b.ip().c_str(), "", 2944);
        znMegacoTermMgrRestartRegistration(&manager_, &mid);
        znMegacoEntityAddressDestruct(&mid);
    }
    roundRefusingLine1(b);
    EXPECT_LT(registrationAgain(b, nullptr), kAtOnce) << "b's first refusal waited for the pause a armed";
}

INSTANTIATE_TEST_SUITE_P(Moves, TermMgrRestartPaceMoves,
                         ::testing::Values(MoveCase{"HandOff", Move::HandOff},
                                           MoveCase{"ConfigRestart", Move::ConfigRestart},
                                           MoveCase{"Failover", Move::Failover}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// A registered line's Notify refused once with 504 meets a registration
// again at once, which gives the lines back their state without asking the
// controller again: nothing on that line is answered afterwards until its
// next event. After a quiet spell, another termination refused once is met
// at once again, not after the pause the first refusal set.
TEST_F(TermMgrRestartPace, ARefusalAfterAQuietSpellIsMetAtOnce)
{
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        app.restore = true;
    }
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.83.40"));
    UdpPeer a(zntest::loopbackAddress("127.0.83.41"));
    startWith({&a});
    registrationAgain(a, nullptr);
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }));

    ASSERT_NO_FATAL_FAILURE(notified(a, "line/1", true));
    EXPECT_LT(registrationAgain(a, nullptr, 0), kAtOnce);
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));

    // Quiet for twice the pause the refusal set, the controller accepting
    // what it is sent.
    usleep(6500 * 1000);
    ASSERT_NO_FATAL_FAILURE(notified(a, "line/2", false));
    usleep(200 * 1000);
    ASSERT_NO_FATAL_FAILURE(notified(a, "line/2", true));
    EXPECT_LT(registrationAgain(a, nullptr, 0), kAtOnce) << "the first refusal after a quiet spell waited";
}

} // namespace
