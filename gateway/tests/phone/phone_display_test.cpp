// The caller-ID display (andisp/dwa) through the phone class's play and stop
// callbacks, on the real media layer and the simulated devices: it plays on
// a thread of the line's own after the call, and its stop leaves nothing of
// it acting on the line.

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/tests/phone/phone_fixture.h"
#include "media/slic/slicdrv.h"
#include "media/voice/velcor_media.h"
#include "testing/spawned_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kLine = 1;

std::string slicText(unsigned nr, const std::string& fields)
{
    return std::to_string(nr) + " " + fields;
}

// What the line chip hears of line 1 from the display, step by step.
const std::string kRingOn = slicText(6, "line=1 operation=" + std::to_string(SI_CHANNEL_OP_RING_ON));
const std::string kRingOff = slicText(6, "line=1 operation=" + std::to_string(SI_CHANNEL_OP_RING_OFF));
const std::string kBlink = slicText(15, "led=" + std::to_string(LIBSLIC_PHONE_LED_BLINK) + " line=1");
const std::string kOnHookTransmission = slicText(10, "line=1 line_feed=" + std::to_string(LF_ON_HOOK_TRANSMISSION));

std::string lamp(bool registered)
{
    return slicText(15, "led=" + std::to_string(registered ? LIBSLIC_PHONE_LED_ON : LIBSLIC_PHONE_LED_OFF) + " line=1");
}

class PhoneDisplayTest : public PhoneMgrTest {
protected:
    void SetUp() override
    {
        PhoneMgrTest::SetUp();
        term = registerLine(kLine);
        ASSERT_NE(term, nullptr);
        g_tavgw_pots_line[kLine].pots_state = MEGACO_PORT_ONHOOK;
        g_tavgw_line_reg[kLine].registered = 0;
        clearDevices();
    }

    int play(ZnMdmSignal* signal)
    {
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        return znPhoneMgrPlaySingle(term, signal, 0, &error);
    }

    int stop(ZnMdmSignal* signal)
    {
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        return znPhoneMgrStopSignal(term, signal, &error);
    }

    static size_t countOf(const std::vector<std::string>& requests, const std::string& wanted)
    {
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), wanted));
    }

    static std::string lastOf(const std::vector<std::string>& requests, const std::string& prefix)
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->rfind(prefix, 0) == 0) {
                return *it;
            }
        }
        return "";
    }

    // The calling numbers of the caller-ID records sent to line 1.
    static std::vector<std::string> numbersShown()
    {
        std::vector<std::string> out;
        for (const PfSimMmpCommand& c : commands(9)) {
            if (c.values.at("line") == static_cast<uint32_t>(kLine)) {
                const std::vector<uint8_t>& record = c.blobs.at("record");
                out.emplace_back(reinterpret_cast<const char*>(record.data() + 13));
            }
        }
        return out;
    }

    ZnMdmTerm* term = nullptr;
};

// The whole display as one sequence of the line's requests.
const std::vector<std::string> kSequence = {kBlink, kRingOn, lamp(false), kRingOff, kOnHookTransmission, kBlink, kRingOn};

TEST_F(PhoneDisplayTest, DisplayPlaysAfterTheCallStepByStep)
{
    Parameters number{{"", "c", "5551234"}};
    ZnMdmSignal signal{"dwa", "andisp", &number.list, nullptr, 0, 0};
    const Clock::time_point begun = Clock::now();
    ASSERT_EQ(play(&signal), 1);
    EXPECT_TRUE(numbersShown().empty()) << "the record is two steps and two pauses away";
    EXPECT_EQ(signal.playMs, VELCOR_MEDIA_CALLERID_SEQUENCE_MS);
    EXPECT_EQ(signal.ringsOn, 1u);
    EXPECT_EQ(g_tavgw_pots_line[kLine].pots_state, MEGACO_PORT_RINGING);

    // Each step seen no sooner than its pauses allow.
    struct Step {
        const char* name;
        std::function<bool()> taken;
        milliseconds notBefore;
    };
    const Step steps[] = {
        {"ring", [&] { return countOf(lineRequests(kLine), kRingOn) >= 1; }, milliseconds(0)},
        {"ring off", [&] { return countOf(lineRequests(kLine), kRingOff) >= 1; }, milliseconds(1000)},
        {"caller id", [&] { return !numbersShown().empty(); }, milliseconds(2000)},
        {"ring again", [&] { return countOf(lineRequests(kLine), kRingOn) >= 2; }, milliseconds(3000)},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(zntest::waitFor(step.taken)) << step.name;
        EXPECT_GE(Clock::now() - begun, step.notBefore) << step.name;
    }
    EXPECT_EQ(lineRequests(kLine), kSequence);
    EXPECT_EQ(numbersShown(), std::vector<std::string>{"5551234"});
    EXPECT_EQ(g_tavgw_pots_line[kLine].pots_state, MEGACO_PORT_RINGING) << "it rings on until stopped";
}

TEST_F(PhoneDisplayTest, PlayTellsTheStackWhatItStarted)
{
    struct Case {
        const char* name;
        std::initializer_list<std::array<const char*, 3>> arguments;
        uint32_t stateBefore;
        bool shows;
        uint32_t stateAfter;
    };
    const Case cases[] = {
        {"number", {{"", "c", "5551234"}}, MEGACO_PORT_ONHOOK, true, MEGACO_PORT_RINGING},
        {"data block", {{"", "ddb", "041230333231313433303031323334353637383930"}}, MEGACO_PORT_ONHOOK, true,
         MEGACO_PORT_RINGING},
        {"number in a call", {{"", "c", "5551234"}}, MEGACO_PORT_CONNECTED, true, MEGACO_PORT_CONNECTED},
        {"private", {{"", "r", "Private"}, {"", "c", "5551234"}}, MEGACO_PORT_ONHOOK, false, MEGACO_PORT_ONHOOK},
        {"outside", {{"", "r", "outside"}}, MEGACO_PORT_ONHOOK, false, MEGACO_PORT_ONHOOK},
        {"nothing to show", {}, MEGACO_PORT_ONHOOK, false, MEGACO_PORT_ONHOOK},
        {"block that does not decode", {{"", "ddb", "0412303332"}}, MEGACO_PORT_ONHOOK, false, MEGACO_PORT_ONHOOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_tavgw_pots_line[kLine].pots_state = c.stateBefore;
        Parameters arguments(c.arguments);
        ZnMdmSignal signal{"dwa", "andisp", &arguments.list, nullptr, 0, 0};
        play(&signal);
        EXPECT_EQ(signal.playMs, c.shows ? VELCOR_MEDIA_CALLERID_SEQUENCE_MS : 0u);
        EXPECT_EQ(signal.ringsOn, c.shows ? 1u : 0u);
        EXPECT_EQ(g_tavgw_pots_line[kLine].pots_state, c.stateAfter);
    }
    ZnMdmSignal reversal{"las", "xal", nullptr, nullptr, 0, 0};
    EXPECT_EQ(play(&reversal), 1);
    EXPECT_EQ(reversal.playMs, 0u);
    EXPECT_EQ(reversal.ringsOn, 0u);
}

// Stopped in each pause and once it is over, the display leaves the line
// silent, its lamp as the registration shows it and its state as its hook
// is; nothing of it acts after the stop.
TEST_F(PhoneDisplayTest, StopEndsTheDisplayWhereverItIs)
{
    struct Case {
        const char* name;
        std::function<bool()> reached;
        bool registered;
    };
    const Case cases[] = {
        {"first pause", [&] { return countOf(lineRequests(kLine), kRingOn) >= 1; }, true},
        {"second pause", [&] { return countOf(lineRequests(kLine), kRingOff) >= 1; }, false},
        {"third pause", [&] { return !numbersShown().empty(); }, true},
        {"over", [&] { return countOf(lineRequests(kLine), kRingOn) >= 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDevices();
        g_tavgw_line_reg[kLine].registered = c.registered ? 1 : 0;
        g_tavgw_pots_line[kLine].pots_state = MEGACO_PORT_ONHOOK;
        Parameters number{{"", "c", "5551234"}};
        ZnMdmSignal signal{"dwa", "andisp", &number.list, nullptr, 0, 0};
        const Clock::time_point begun = Clock::now();
        ASSERT_EQ(play(&signal), 1);
        ASSERT_TRUE(zntest::waitFor(c.reached));
        EXPECT_EQ(stop(&signal), 1);
        const std::vector<std::string> stopped = lineRequests(kLine);
        std::this_thread::sleep_until(begun + milliseconds(VELCOR_MEDIA_CALLERID_SEQUENCE_MS + 500));
        const std::vector<std::string> later = lineRequests(kLine);
        EXPECT_EQ(later, stopped) << "a step acted after the stop";
        EXPECT_EQ(lastOf(later, "6 "), kRingOff);
        EXPECT_EQ(lastOf(later, "15 "), lamp(c.registered));
        EXPECT_EQ(g_tavgw_pots_line[kLine].pots_state, MEGACO_PORT_ONHOOK);
    }
}

// A display found the line in a state of its own (collecting digits, a
// call released) and is stopped: before its ring passes on, the line gets
// that state back; once the subscriber lifted the phone during the display
// (the stop an off-hook event makes), the line reads off hook, as after a
// ring signal answered, not the state the display found.
TEST_F(PhoneDisplayTest, AStopAfterTheSubscriberLiftedLeavesTheLineOffHook)
{
    struct Case {
        const char* name;
        uint32_t found;
        bool lifted;
        uint32_t after;
    };
    const Case cases[] = {
        {"collecting digits, stopped ringing", MEGACO_PORT_DDCE, false, MEGACO_PORT_DDCE},
        {"collecting digits, lifted", MEGACO_PORT_DDCE, true, MEGACO_PORT_OFFHOOK},
        {"released, lifted", MEGACO_PORT_RELEASED, true, MEGACO_PORT_OFFHOOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_tavgw_pots_line[kLine].pots_state = c.found;
        Parameters number{{"", "c", "5551234"}};
        ZnMdmSignal signal{"dwa", "andisp", &number.list, nullptr, 0, 0};
        ASSERT_EQ(play(&signal), 1);
        ASSERT_EQ(g_tavgw_pots_line[kLine].pots_state, MEGACO_PORT_RINGING);
        if (c.lifted) {
            g_OnHookTime[kLine] = tavgw_mg_now_ms() - 5000; // past the flash window
            const libslic_event lifted{LIBSLIC_EVENT_OFF_HOOK, static_cast<uint32_t>(kLine), 0};
            tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&lifted), sizeof lifted);
            ASSERT_EQ(g_tavgw_pots_line[kLine].pots_state, MEGACO_PORT_OFFHOOK);
        }
        EXPECT_EQ(stop(&signal), 1);
        EXPECT_EQ(g_tavgw_pots_line[kLine].pots_state, c.after);
        if (c.lifted) {
            const libslic_event hungUp{LIBSLIC_EVENT_ON_HOOK, static_cast<uint32_t>(kLine), 0};
            tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&hungUp), sizeof hungUp);
            znTimerReset(&g_OnHookTimer[kLine], 1);
            ASSERT_TRUE(zntest::waitFor([] { return tavgw_mg_line_is_off_hook(kLine) == 0; }));
        }
    }
}

TEST_F(PhoneDisplayTest, NewDisplayEndsTheOneUnderWay)
{
    Parameters first{{"", "c", "5550001"}};
    ZnMdmSignal old{"dwa", "andisp", &first.list, nullptr, 0, 0};
    ASSERT_EQ(play(&old), 1);
    ASSERT_TRUE(zntest::waitFor([&] { return countOf(lineRequests(kLine), kRingOn) >= 1; }));
    Parameters second{{"", "c", "5550002"}};
    ZnMdmSignal next{"dwa", "andisp", &second.list, nullptr, 0, 0};
    ASSERT_EQ(play(&next), 1);

    // The new display begun after the old one, so it ends after the old one
    // would have: once it is over, all there is of either is in.
    const auto endsWithTheNew = [](const std::vector<std::string>& requests) {
        return requests.size() > kSequence.size() &&
               std::equal(kSequence.rbegin(), kSequence.rend(), requests.rbegin());
    };
    ASSERT_TRUE(zntest::waitFor([&] { return endsWithTheNew(lineRequests(kLine)); }));
    const std::vector<std::string> requests = lineRequests(kLine);
    // Before the new display, the steps the old one took until it ended:
    // never all of them, and never one between the new one's.
    const size_t oldSteps = requests.size() - kSequence.size();
    EXPECT_LT(oldSteps, kSequence.size()) << "the old display played to its end";
    EXPECT_TRUE(std::equal(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(oldSteps),
                           kSequence.begin()));
    const size_t oldShown = oldSteps > 4 ? 1 : 0;
    std::vector<std::string> expected(oldShown, "5550001");
    expected.push_back("5550002");
    EXPECT_EQ(numbersShown(), expected);
}

} // namespace
