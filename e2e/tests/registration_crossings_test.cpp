// A registration of the gateway that crosses the lines' own: a line's
// ServiceChange refused with Error 504, the heartbeat refused with 504 while
// both lines' ServiceChanges are out, a hand-off and a failover while one
// line's is out. However the answers cross, each line ends registered with
// the controller that holds the gateway, and the keys its subscriber dials
// reach that controller. A controller that refuses a line for a while meets
// a few registrations again, not a storm of them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "e2e/tests/scripted_mgc.h"
#include "e2e/tests/unit_fixture.h"
#include "testing/wait_bounds.h"

namespace {

using Answer = ScriptedMgc::Answer;
using Request = ScriptedMgc::Request;

constexpr int kRegisteredOnHook = 1;

bool isServiceChange(const Request& request, const char* term)
{
    return request.command == "ServiceChange" && request.term == term;
}

// The first ServiceChange of line 1 is refused: the gateway registers again.
Answer refuseLine1Once(ScriptedMgc& mgc, const Request& request)
{
    return isServiceChange(request, "aaln/1") && mgc.count("ServiceChange", "aaln/1") == 1 ? Answer::Refuse504
                                                                                            : Answer::Accept;
}

// Both lines' first ServiceChanges are held; the first heartbeat after is
// refused; the registration again is accepted once the lines are.
Answer refuseHeartbeatWithLinesOut(ScriptedMgc& mgc, const Request& request)
{
    for (const char* line : {"aaln/0", "aaln/1"}) {
        if (isServiceChange(request, line) && mgc.count("ServiceChange", line) == 1) {
            return Answer::Hold;
        }
    }
    if (request.command == "Notify" && request.term == "root" && mgc.count("ServiceChange", "root") == 1 &&
        mgc.held().size() == 2) {
        return Answer::Refuse504;
    }
    if (isServiceChange(request, "root") && mgc.count("ServiceChange", "root") > 1) {
        for (const Request& line : mgc.held()) {
            mgc.answer(line, Answer::Accept);
        }
    }
    return Answer::Accept;
}

// Line 1's first ServiceChange is never answered.
Answer holdLine1(ScriptedMgc& mgc, const Request& request)
{
    return isServiceChange(request, "aaln/1") && mgc.count("ServiceChange", "aaln/1") == 1 ? Answer::Hold
                                                                                            : Answer::Accept;
}

Answer acceptAll(ScriptedMgc&, const Request&)
{
    return Answer::Accept;
}

struct Crossing {
    const char* name;
    int slot;
    ScriptedMgc::Script primary;
    bool heartbeat;
    // The primary hands the gateway off to the backup once line 1's
    // ServiceChange is held.
    bool handOff;
    // The backup holds the gateway at the end.
    bool toBackup;
    // The method of the ROOT ServiceChange the holder accepted last.
    const char* method;
};

// The unit against scripted controllers: the primary's script is the test's.
class RegistrationFlow : public UnitE2e {
protected:
    void TearDown() override
    {
        // The gateway goes first: the controllers answer it to the end.
        UnitE2e::TearDown();
        primary.reset();
        backup.reset();
    }

    // On hook and registered, for mipc request 5, within the bound.
    static bool readsRegistered(uint32_t line)
    {
        zntest::Deadline deadline(zntest::kStartMs);
        while (request(5, {line}) != kRegisteredOnHook) {
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return false;
            }
            usleep(static_cast<useconds_t>(std::min(wait, 50)) * 1000);
        }
        return true;
    }

    // The gateway itself registered (mipc request 6), within the bound. The
    // lines' acceptances may come before ROOT's, and a command the holder
    // sends before that is answered 505.
    static bool gatewayRegistered()
    {
        zntest::Deadline deadline(zntest::kStartMs);
        while (request(6, {}) != 1) {
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return false;
            }
            usleep(static_cast<useconds_t>(std::min(wait, 50)) * 1000);
        }
        return true;
    }

    // The subscriber lifts the phone and dials: the controller hears both.
    void dialReachesHolder(ScriptedMgc& holder, int line)
    {
        const std::string term = "aaln/" + std::to_string(line);
        const std::string armed = holder.send("Context = - { Modify = " + term + " { Events = 1 { al/of } } }");
        ASSERT_FALSE(armed.empty()) << "no answer to the Modify of " << term << "\n" << holder.transcript();
        ASSERT_EQ(armed.find("Error"), std::string::npos) << armed;
        EXPECT_EQ(devsim("hook " + std::to_string(line) + " off"), "ok\n");
        ASSERT_FALSE(holder.waitFor({term, "al/of"}).text.empty()) << term << " lifted, not heard";
        const std::string mapped = holder.send("Context = - { Modify = " + term +
                                               " { Events = 2 { al/on, dd/ce { DigitMap = dm1 } }, DigitMap = dm1 { (xxx) } } }");
        ASSERT_FALSE(mapped.empty()) << "no answer to the Modify of " << term;
        ASSERT_EQ(mapped.find("Error"), std::string::npos) << mapped;
        EXPECT_EQ(devsim("digits " + std::to_string(line) + " 123"), "ok\n");
        const Request dialled = holder.waitFor({term, "dd/ce", "123"});
        EXPECT_FALSE(dialled.text.empty()) << "the keys dialled on " << term << " never reached the controller\n"
                                           << holder.transcript();
    }

    std::unique_ptr<ScriptedMgc> primary;
    std::unique_ptr<ScriptedMgc> backup;
};

class RegistrationCrossings : public RegistrationFlow, public ::testing::WithParamInterface<Crossing> {};

std::string crossingName(const ::testing::TestParamInfo<Crossing>& info)
{
    return info.param.name;
}

TEST_P(RegistrationCrossings, EachLineEndsRegisteredAndItsKeysReachTheHolder)
{
    const Crossing& c = GetParam();
    const std::string block = "127.0.7.";
    gatewayIp = zntest::loopbackAddress(block + std::to_string(10 + 3 * c.slot));
    primary = std::make_unique<ScriptedMgc>(zntest::loopbackAddress(block + std::to_string(11 + 3 * c.slot)),
                                            gatewayIp, c.primary);
    backup = std::make_unique<ScriptedMgc>(zntest::loopbackAddress(block + std::to_string(12 + 3 * c.slot)),
                                           gatewayIp, acceptAll);
    ASSERT_TRUE(primary->bound());
    ASSERT_TRUE(backup->bound());
    writeConfig(primary->ip(), backup->ip(), "",
                c.heartbeat ? "<heart_beat_type>1</heart_beat_type><heart_beat_cycle>1</heart_beat_cycle>"
                              "<heart_beat_count>3</heart_beat_count>"
                            : "<heart_beat_type>0</heart_beat_type>");
    pid = spawn();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(primary->waitCount("ServiceChange", "aaln/1", 1, zntest::kStartMs)) << "line 1 never registered";
    if (c.handOff) {
        const std::string handedOff = primary->send(
            "Context = - { ServiceChange = ROOT { Services { Method = HandOff, MgcIdToTry = " + backup->mid() +
            ", Reason = \"903\" } } }");
        ASSERT_FALSE(handedOff.empty()) << "the hand-off went unanswered";
        ASSERT_EQ(handedOff.find("Error"), std::string::npos) << handedOff;
    }

    ScriptedMgc& holder = c.toBackup ? *backup : *primary;
    // The holder took the gateway's registration again, by the method of
    // the crossing.
    ASSERT_TRUE(holder.waitCount("ServiceChange", "root", c.toBackup ? 1 : 2, zntest::kStartMs))
        << "the gateway never registered again";
    EXPECT_FALSE(holder.waitFor({"ROOT", c.method}, 0).text.empty()) << "not by " << c.method;
    for (uint32_t line : {0u, 1u}) {
        EXPECT_TRUE(readsRegistered(line)) << "line " << line << " reads " << request(5, {line});
    }
    ASSERT_TRUE(gatewayRegistered()) << "the gateway reads " << request(6, {});
    for (int line : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(dialReachesHolder(holder, line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, RegistrationCrossings,
    ::testing::Values(Crossing{"LineRefused504", 0, refuseLine1Once, false, false, false, "Restart"},
                      Crossing{"Heartbeat504WithLinesOut", 1, refuseHeartbeatWithLinesOut, true, false, false,
                               "Restart"},
                      Crossing{"HandOffWithLine1Out", 2, holdLine1, false, true, true, "HandOff"},
                      // Line 1's ServiceChange times out (the stack's total
                      // retransmission time, 15 s): the gateway fails over.
                      Crossing{"FailoverWithLine1Out", 3, holdLine1, false, false, true, "Failover"}),
    crossingName);

// The primary refuses every ServiceChange of line 1 with Error 504 for ten
// seconds from the first, then accepts. Each refusal asks for a registration
// again, whose restore sends line 1 again (a Forced ServiceChange and a
// Restart): unpaced, that is dozens of registrations in the window. Paced,
// the first goes at once and the next wait 3 s, then 6 s: three in the
// window besides the gateway's first registration, and line 1 sent twice
// after each.
TEST_F(RegistrationFlow, ALineRefusedForAWhileMeetsPacedRegistrationsThenRegisters)
{
    constexpr auto kRefusing = std::chrono::seconds(10);
    using Clock = std::chrono::steady_clock;
    // Set by the controller's thread at line 1's first ServiceChange.
    auto refusedUntil = std::make_shared<std::atomic<Clock::rep>>(0);
    // The registrations and line 1's ServiceChanges the controller took up to
    // the window's end, counted as it takes them: a test thread that wakes
    // late counts no later one.
    struct Window {
        std::atomic<size_t> roots{0};
        std::atomic<size_t> lines{0};
    };
    auto window = std::make_shared<Window>();
    const std::string block = "127.0.7.";
    gatewayIp = zntest::loopbackAddress(block + "40");
    primary = std::make_unique<ScriptedMgc>(
        zntest::loopbackAddress(block + "41"), gatewayIp,
        [refusedUntil, window, kRefusing](ScriptedMgc&, const Request& request) {
            const Clock::rep now = Clock::now().time_since_epoch().count();
            const bool line1 = isServiceChange(request, "aaln/1");
            if (line1) {
                Clock::rep until = 0;
                refusedUntil->compare_exchange_strong(until, now + Clock::duration(kRefusing).count());
            }
            const Clock::rep until = refusedUntil->load();
            const bool refusing = until == 0 || now < until;
            if (refusing && isServiceChange(request, "root")) {
                ++window->roots;
            }
            if (refusing && line1) {
                ++window->lines;
            }
            return line1 && now < until ? Answer::Refuse504 : Answer::Accept;
        });
    backup = std::make_unique<ScriptedMgc>(zntest::loopbackAddress(block + "42"), gatewayIp, acceptAll);
    ASSERT_TRUE(primary->bound());
    ASSERT_TRUE(backup->bound());
    writeConfig(primary->ip(), backup->ip(), "");
    pid = spawn();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(primary->waitCount("ServiceChange", "aaln/1", 1, zntest::kStartMs)) << "line 1 never registered";
    // The request is kept before the script answers it.
    while (refusedUntil->load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_until(Clock::time_point(Clock::duration(refusedUntil->load())));
    const size_t roots = window->roots.load();
    const size_t lines = window->lines.load();
    EXPECT_GE(roots, 2u) << "the first registration again did not go at once\n" << primary->transcript();
    EXPECT_LE(roots, 4u) << "registrations again while line 1 was refused\n" << primary->transcript();
    EXPECT_LE(lines, 7u) << "line 1 sent while it was refused\n" << primary->transcript();

    // The controller accepts now: within the longest pause, every line is
    // registered and the keys dialled on it reach the controller.
    for (uint32_t line : {0u, 1u}) {
        EXPECT_TRUE(readsRegistered(line)) << "line " << line << " reads " << request(5, {line});
    }
    ASSERT_TRUE(gatewayRegistered()) << "the gateway reads " << request(6, {});
    EXPECT_EQ(backup->count("ServiceChange", "root"), 0u) << "the gateway left the controller that refused a line";
    for (int line : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(dialReachesHolder(*primary, line));
    }
}

} // namespace
