#include <algorithm>
#include <array>

#include "gateway/tests/phone/phone_fixture.h"
#include "media/voice/velcor_media.h"
#include "media/slic/slicdrv.h"
#include "testing/spawned_process.h"

namespace {

class PhoneSignalTest : public PhoneMgrTest {
protected:
    void SetUp() override
    {
        PhoneMgrTest::SetUp();
        term = registerLine(1);
        ASSERT_NE(term, nullptr);
        clearDevices();
    }

    int start(const char* package, const char* id, ZnMegacoParameterList* arguments = nullptr)
    {
        ZnMdmSignal signal{id, package, arguments, nullptr, 0, 0};
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        return znPhoneMgrStartSignal(term, &signal, &error);
    }

    int stop(const char* package, const char* id)
    {
        ZnMdmSignal signal{id, package, nullptr, nullptr, 0, 0};
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        return znPhoneMgrStopSignal(term, &signal, &error);
    }

    int play(const char* package, const char* id, ZnMegacoParameterList* arguments = nullptr)
    {
        ZnMdmSignal signal{id, package, arguments, nullptr, 0, 0};
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        return znPhoneMgrPlaySingle(term, &signal, 0, &error);
    }

    // Tones started on the line by the media processor (command 12).
    static size_t tonesOnLine(int line)
    {
        auto tones = commands(12);
        return static_cast<size_t>(std::count_if(tones.begin(), tones.end(), [&](const PfSimMmpCommand& c) {
            return c.values.at("line") == static_cast<uint32_t>(line);
        }));
    }

    ZnMdmTerm* term = nullptr;
};

TEST_F(PhoneSignalTest, TonesOfTheTablePlayOnTheLine)
{
    struct Case {
        const char* package;
        const char* id;
        size_t tones;
    };
    const Case cases[] = {
        {"cg", "bt", 1}, {"CG", "DT", 1}, {"cg", "wt", 1}, {"cg", "cw", 1},  {"xcg", "roh", 1},
        {"xcg", "spec", 1}, {"srvtn", "rdt", 1}, {"cg", "ct", 0}, {"cg", "sit", 0}, {"cg", "prt", 0},
        {"cg", "cr", 0}, {"ct", "ct", 0}, {"ct", "rsp", 0}, {"xsrvtn", "srdt", 0}, {"srvtn", "ht", 0},
        {"alert", "ri", 0},
    };
    for (const Case& c : cases) {
        clearDevices();
        EXPECT_EQ(start(c.package, c.id), 1) << c.package << "/" << c.id;
        EXPECT_EQ(tonesOnLine(1), c.tones) << c.package << "/" << c.id;
        velcor_media_stop_tone(1);
    }
}

TEST_F(PhoneSignalTest, RingbackAndRingSetTheLineState)
{
    EXPECT_EQ(start("cg", "rt"), 1);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_RINGBACK);
    EXPECT_EQ(tonesOnLine(1), 1u);

    Parameters ring{{"", "cad", "1"}, {"", "freq", "25"}};
    EXPECT_EQ(start("al", "ri", &ring.list), 1);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_RINGING);
    EXPECT_EQ(g_tavgw_pots_line[1].dial_ind_enable, 1u);
}

TEST_F(PhoneSignalTest, DialToneWithQueuedDigitsPlaysNoToneAndLetsTheFirstOut)
{
    // Dialled before the controller asked for dial tone: the gate is shut.
    g_tavgw_pots_line[1].dial_ind_enable = 0;
    tavgw_mg_dial_num_fifo_push(1, '7');
    size_t before = stack->records().size();
    EXPECT_EQ(start("cg", "dt"), 1);
    EXPECT_EQ(tonesOnLine(1), 0u);
    EXPECT_EQ(g_tavgw_pots_line[1].dial_ind_enable, 1u);
    // The digit left at once and came back as an event of the line.
    auto seen = stack->wait(before + 1);
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().term, "aaln/1");
    EXPECT_EQ(seen.back().package, "dd");
    EXPECT_EQ(seen.back().event, "d7");
    EXPECT_NE(tavgw_mg_dial_num_fifo_empty(1), 0);
    // The pacing timer finds the queue empty and stops.
    EXPECT_TRUE(zntest::waitFor([] { return g_DialIndTimer[1].state.load() != ZN_TIMER_STATE_ALIVE; }));

    // With nothing queued the tone plays.
    EXPECT_EQ(start("cg", "dt"), 1);
    EXPECT_EQ(tonesOnLine(1), 1u);
}

TEST_F(PhoneSignalTest, SpecialDialToneOpensTheDigitGate)
{
    EXPECT_EQ(start("xcg", "spec"), 1);
    EXPECT_EQ(g_tavgw_pots_line[1].dial_ind_enable, 1u);
}

TEST_F(PhoneSignalTest, UnknownSignalsFail)
{
    EXPECT_EQ(start("al", "xx"), 0);
    EXPECT_EQ(start("cg", "ri"), 0); // ri only of al and alert
    EXPECT_EQ(start("cg", nullptr), 0);
    EXPECT_EQ(pfSimMmpCommands().size(), 0u);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrStartSignal(term, nullptr, &error), 1);
}

std::string ringOff()
{
    return "6 line=1 operation=" + std::to_string(SI_CHANNEL_OP_RING_OFF);
}

// A ring stopped leaves the tone that plays beside it; the lamp shows the
// registration again and a ringing line reads as its hook is.
TEST_F(PhoneSignalTest, StoppedRingLeavesTheTone)
{
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        g_tavgw_line_reg[1].registered = registered ? 1 : 0;
        ASSERT_EQ(start("al", "ri"), 1);
        ASSERT_EQ(start("cg", "bt"), 1);
        ASSERT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_RINGING);
        clearDevices();
        EXPECT_EQ(stop("al", "ri"), 1);
        const std::string lamp =
            "15 led=" + std::to_string(registered ? LIBSLIC_PHONE_LED_ON : LIBSLIC_PHONE_LED_OFF) + " line=1";
        EXPECT_EQ(lineRequests(1), (std::vector<std::string>{lamp, ringOff()}));
        EXPECT_TRUE(commands(13).empty()) << "the busy tone was stopped with the ring";
        EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_ONHOOK);

        clearDevices();
        EXPECT_EQ(stop("cg", "bt"), 1);
        EXPECT_EQ(commands(13).size(), 1u);
        EXPECT_TRUE(slicRequests().empty()) << "the tone's stop touched the ring";
    }
}

// A tone stops only with the signal that played it: another signal's tone
// played since is left on, and a ringback stopped still takes the line out
// of ringback.
TEST_F(PhoneSignalTest, ToneStopsOnlyWithTheSignalThatPlayedIt)
{
    for (const char* first : {"dt", "rt"}) {
        SCOPED_TRACE(first);
        g_tavgw_pots_line[1].pots_state = MEGACO_PORT_ONHOOK;
        ASSERT_EQ(start("cg", first), 1);
        // The subscriber dials: the tone detection ends the tone.
        velcor_media_stop_tone(1);
        ASSERT_EQ(start("cg", "bt"), 1);
        clearDevices();
        EXPECT_EQ(stop("cg", first), 1);
        EXPECT_TRUE(commands(13).empty()) << "the busy tone was stopped";
        EXPECT_TRUE(slicRequests().empty());
        EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_ONHOOK);
        EXPECT_EQ(stop("cg", "bt"), 1);
        EXPECT_EQ(commands(13).size(), 1u);
    }
}

// A tone signal started while another's tone still plays plays nothing (the
// port keeps the tone that plays): the tone stays the first signal's to stop,
// and the other's stop leaves it playing.
TEST_F(PhoneSignalTest, ToneStopEndsTheToneOfTheSignalThatPlaysIt)
{
    ASSERT_EQ(start("cg", "dt"), 1);
    ASSERT_EQ(tonesOnLine(1), 1u);
    ASSERT_EQ(start("cg", "cw"), 1);
    ASSERT_EQ(tonesOnLine(1), 1u) << "the port kept the dial tone";
    clearDevices();
    EXPECT_EQ(stop("cg", "dt"), 1);
    EXPECT_EQ(commands(13).size(), 1u) << "the dial tone, dt's, still plays after dt stopped";
    clearDevices();
    EXPECT_EQ(stop("cg", "cw"), 1);
    EXPECT_TRUE(commands(13).empty()) << "cw's stop ended the dial tone it never played";
}

TEST_F(PhoneSignalTest, SignalsThatPlayNothingStopNothing)
{
    ASSERT_EQ(start("al", "ri"), 1);
    ASSERT_EQ(start("cg", "wt"), 1);
    const std::pair<const char*, const char*> silent[] = {
        {"cg", "ct"}, {"cg", "sit"}, {"cg", "prt"}, {"cg", "cr"}, {"ct", "ct"}, {"ct", "rsp"},
        {"xsrvtn", "srdt"}, {"srvtn", "ht"}, {"xal", "las"}, {"al", "xx"}};
    for (const auto& [package, id] : silent) {
        clearDevices();
        EXPECT_EQ(stop(package, id), 1) << package << "/" << id;
        EXPECT_TRUE(slicRequests().empty()) << package << "/" << id;
        EXPECT_TRUE(pfSimMmpCommands().empty()) << package << "/" << id;
    }
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_RINGING);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrStopSignal(term, nullptr, &error), 1);
}

TEST_F(PhoneSignalTest, ToneThatWouldNotStopFailsTheStop)
{
    ASSERT_EQ(start("cg", "bt"), 1);
    pfSimMmpSetResult(13, 5);
    EXPECT_EQ(stop("cg", "bt"), 0);
    auto stops = commands(13);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].values.at("line"), 1u);
}

// The stop of a line whose media are gone: a Subtract destroys the line's
// media, which closes it, and then stops its signals; a hang-up's
// confirmation closes the line before the controller's stop comes; a ring
// stopped on a line nobody lifted never opened it. The stop leaves the idle
// line closed (no tone detection, gains or echo canceller); a ring's rings
// off with the lamp as the unregistered line shows it, a tone's rings nothing.
TEST_F(PhoneSignalTest, AStopLeavesAClosedLineClosed)
{
    enum class Closed { BySubtract, ByHangUp, NeverOpened };
    struct Case {
        const char* name;
        const char* package;
        const char* id;
        Closed closed;
    };
    const Case cases[] = {
        {"dial tone, Subtract", "cg", "dt", Closed::BySubtract},
        {"busy tone, hang-up", "cg", "bt", Closed::ByHangUp},
        {"ring, idle line", "al", "ri", Closed::NeverOpened},
    };
    configInForce()->accounts[1].active = 1;
    char ringOff[64];
    std::snprintf(ringOff, sizeof ringOff, "6 line=1 operation=%d", static_cast<int>(SI_CHANNEL_OP_RING_OFF));
    const std::vector<std::string> ringStopped{"15 led=1 line=1", ringOff};
    for (const Case& c : cases) {
        velcor_media_port_close_line(1);
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        ZnMdmMediaStream stream{};
        znMdmMediaStreamConstruct(&stream, nullptr, &znDefaultAlloc);
        if (c.closed == Closed::ByHangUp) {
            g_OnHookTime[1] = tavgw_mg_now_ms() - 5000; // past the flash window
            const libslic_event lifted{LIBSLIC_EVENT_OFF_HOOK, 1, 0};
            tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&lifted), sizeof lifted);
        }
        if (c.closed == Closed::BySubtract) {
            ASSERT_EQ(znPhoneMgrCreateMedia(term, &stream, nullptr, &error), 1) << c.name;
        }
        ASSERT_EQ(start(c.package, c.id), 1) << c.name;
        EXPECT_EQ(pfSimMmpState().lines.count(1), c.closed == Closed::NeverOpened ? 0u : 1u) << c.name;
        if (c.closed == Closed::BySubtract) {
            EXPECT_EQ(znPhoneMgrDestroyMedia(term, &stream, &error), 1) << c.name;
        } else if (c.closed == Closed::ByHangUp) {
            const libslic_event hungUp{LIBSLIC_EVENT_ON_HOOK, 1, 0};
            tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&hungUp), sizeof hungUp);
            znTimerReset(&g_OnHookTimer[1], 1);
            EXPECT_TRUE(zntest::waitFor([] { return g_tavgw_pots_line[1].pots_state == MEGACO_PORT_ONHOOK; }))
                << c.name << ": the hang-up confirmed";
        }
        EXPECT_EQ(pfSimMmpState().lines.count(1), 0u) << c.name << ": closed before the stop";
        clearDevices();

        ZnMdmSignal signal{c.id, c.package, nullptr, nullptr, 0, 0};
        EXPECT_EQ(znPhoneMgrStopSignal(term, &signal, &error), 1) << c.name;
        EXPECT_EQ(pfSimMmpState().lines.count(1), 0u) << c.name << ": line 1 open in the media processor";
        EXPECT_TRUE(pfSimMmpCommands().empty()) << c.name << ": the stop commanded the media processor";
        EXPECT_EQ(slicRequests(), c.closed == Closed::NeverOpened ? ringStopped : std::vector<std::string>{})
            << c.name;
        znMdmMediaStreamDestruct(&stream);
    }
}

std::string recordText(const PfSimMmpCommand& command)
{
    const std::vector<uint8_t>& bytes = command.blobs.at("record");
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(PhoneSignalTest, CallerIdBlockReachesTheMediaProcessor)
{
    configInForce()->cid_time_switch = 1;
    // Single format: date-time 03211430 and ten digits.
    const char* ddb = "041230333231313433303031323334353637383930";
    Parameters arguments{{"", "ddb", ddb}};
    EXPECT_EQ(play("andisp", "dwa", &arguments.list), 1);
    ASSERT_TRUE(zntest::waitFor([] { return !commands(9).empty(); }));
    auto cid = commands(9);
    ASSERT_EQ(cid.size(), 1u);
    EXPECT_EQ(cid[0].values.at("line"), 1u);
    std::string record = recordText(cid[0]);
    EXPECT_NE(record.find("0123456789"), std::string::npos);
    EXPECT_NE(record.find("03211430"), std::string::npos);
}

TEST_F(PhoneSignalTest, CallerIdBlockThatDoesNotFitFails)
{
    const std::string tooLong = "0428" + std::string("3033323131343330") + std::string(64, '3');
    for (const std::string& ddb : {tooLong, std::string("0412303332")}) {
        Parameters arguments{{"", "ddb", ddb.c_str()}};
        EXPECT_EQ(play("andisp", "dwa", &arguments.list), 0) << ddb;
    }
    EXPECT_TRUE(commands(9).empty());
}

TEST_F(PhoneSignalTest, CallerIdNumberAloneOrWithheld)
{
    // Whatever the case the controller writes the value in, a withheld or
    // unknown number never reaches the line.
    for (const char* restriction : {"Private", "private", "PRIVATE", "pRiVaTe", "Outside", "outside", "OUTSIDE"}) {
        Parameters withheld{{"", "r", restriction}, {"", "c", "5551234"}};
        EXPECT_EQ(play("andisp", "dwa", &withheld.list), 1) << restriction;
        EXPECT_TRUE(commands(9).empty()) << restriction;
    }

    Parameters number{{"", "c", "5551234"}};
    EXPECT_EQ(play("andisp", "dwa", &number.list), 1);
    ASSERT_TRUE(zntest::waitFor([] { return !commands(9).empty(); }));
    auto cid = commands(9);
    ASSERT_EQ(cid.size(), 1u);
    EXPECT_NE(recordText(cid[0]).find("5551234"), std::string::npos);
}

TEST_F(PhoneSignalTest, BriefSignalsOfThePhonePackages)
{
    // Polarity reversal: the line chip's feed of line 1 becomes 5.
    EXPECT_EQ(play("xal", "las"), 1);
    EXPECT_EQ(slicRequests(), std::vector<std::string>{"10 line=1 line_feed=5"});
    clearDevices();
    for (const auto& [package, id] : std::vector<std::pair<const char*, const char*>>{
             {"dg", "d5"}, {"tonegen", "pt"}, {"alert", "rs"}, {"alert", "cw"}, {"auth", "authreq"}, {"andisp", "dwa"}}) {
        EXPECT_EQ(play(package, id), 1) << package << "/" << id;
    }
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_TRUE(slicRequests().empty());
    EXPECT_EQ(play("dg", nullptr), 0);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znPhoneMgrPlaySingle(term, nullptr, 0, &error), 0);
}

} // namespace
