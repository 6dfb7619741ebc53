#include "gateway/tests/line/line_fixture.h"

namespace {

constexpr uint32_t VOIP = MMP_LINE_MODE_VOIP;
constexpr uint32_t VBD = MMP_LINE_MODE_VBD;
constexpr uint32_t FOIP = MMP_LINE_MODE_FOIP;

void tone(int line, int32_t id, uint32_t path = 0)
{
    LineEventTest::mmp(0, line, {TAVGW_MFTD_PROFILE, static_cast<uint32_t>(id), 0, path});
}

// What the events made of the IP line: "vbd <IP line> <trigger>", "foip
// <IP line> <trigger>" and "lec <phone line> 0" for an echo canceller turned
// off; mode reads and echo canceller parameters are left out.
std::vector<std::string> switches()
{
    std::vector<std::string> out;
    for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
        if (c.code == 11 || c.code == 2) {
            const std::vector<uint8_t>& params = c.blobs.at("record");
            const uint32_t trigger = pfLoadU32(params.data() + (c.code == 11 ? 12 : 28));
            out.push_back(std::string(c.code == 11 ? "vbd " : "foip ") + std::to_string(c.values.at("line")) + " " +
                          std::to_string(trigger));
        } else if (c.code == 15) {
            out.push_back("lec " + std::to_string(c.values.at("line")) + " " + std::to_string(c.values.at("enable")));
        }
    }
    return out;
}

size_t modeReads()
{
    size_t n = 0;
    for (const PfSimMmpCommand& c : pfSimMmpCommands())
        n += c.code == 36 ? 1 : 0;
    return n;
}

TEST_F(LineEventTest, ModemAndFaxToneTable)
{
    callOn(0, 4);
    const struct {
        int32_t tone;
        uint32_t mode;
        std::vector<std::string> switched;
        const char* event; // the line event sent at once, or null
        bool voip = false; // a switch to voice: one more mode read
    } cases[] = {
        {1, VOIP, {}, "V21flag"},
        {3, VOIP, {"vbd 4 1"}, "ANSBAR"},
        {3, VBD, {}, nullptr},
        {5, VOIP, {"vbd 4 2", "lec 0 0"}, "ANSAMBAR"},
        {5, FOIP, {"lec 0 0"}, nullptr},
        {6, VOIP, {}, nullptr},
        {7, VOIP, {"foip 4 2", "lec 0 0"}, nullptr},
        {20, FOIP, {"lec 0 0"}, nullptr},
        {8, VOIP, {"vbd 4 2", "lec 0 0"}, nullptr},
        {21, VBD, {"lec 0 0"}, nullptr},
        {9, VOIP, {"vbd 4 1", "lec 0 0"}, nullptr},
        {22, FOIP, {"lec 0 0"}, nullptr},
        {10, VOIP, {"vbd 4 1"}, nullptr},
        {24, VBD, {}, nullptr},
        {11, VOIP, {"vbd 4 2"}, nullptr},
        {14, VOIP, {}, nullptr},
        {15, VOIP, {}, nullptr},
        {26, VOIP, {}, nullptr},
        {25, VBD, {}, nullptr, true},
        {25, VOIP, {}, nullptr},
    };
    for (const auto& c : cases) {
        ipLineMode(c.mode);
        pfSimMmpClearCommands();
        tone(0, c.tone);
        EXPECT_EQ(switches(), c.switched) << "tone " << c.tone << " mode " << c.mode;
        // The tone reads the mode once, and every switch reads it again.
        size_t switched = c.voip ? 1 : 0;
        for (const std::string& s : c.switched)
            switched += s.rfind("lec", 0) == 0 ? 0 : 1;
        EXPECT_EQ(modeReads(), 1 + switched) << "tone " << c.tone;
        EXPECT_EQ(nextText(c.event != nullptr ? 2000 : 100), c.event != nullptr ? std::string("0:") + c.event : "none")
            << "tone " << c.tone;
        EXPECT_EQ(g_MftdLastTone[0], c.tone);
        EXPECT_EQ(g_MftdLastMode[0], static_cast<int32_t>(c.mode));
    }
}

TEST_F(LineEventTest, AnsWaitsForItsTimerUnlessAnotherToneFollows)
{
    callOn(0, 4);
    ipLineMode(VOIP);
    const Clock::time_point start = Clock::now();
    pfSimMmpClearCommands();
    tone(0, 2);
    EXPECT_TRUE(switches().empty()); // the mode stays
    const std::optional<LineEvent> ans = nextEvent();
    ASSERT_TRUE(ans.has_value());
    EXPECT_EQ(ans->text, "ANS");
    EXPECT_GE(msBetween(start, ans->at), 800);

    // Tone 3 while the ANS timer of tone 2 runs: no ANS, the line goes to
    // VBD, ANSBAR. Tone 3 follows at once, well inside the timer, so no
    // machine is too slow for it to land there.
    tone(0, 2);
    pfSimMmpClearCommands();
    tone(0, 3);
    EXPECT_EQ(switches().at(0), "vbd 4 1");
    EXPECT_EQ(nextText(), "0:ANSBAR");
    EXPECT_EQ(nextText(1500), "none");
}

TEST_F(LineEventTest, AnsamWaitsForItsTimerAndFollowsFaxToneSixteen)
{
    callOn(0, 4);
    ipLineMode(VOIP);
    g_MftdLastTone[0] = 0;
    const Clock::time_point start = Clock::now();
    tone(0, 4);
    EXPECT_EQ(switches().at(0), "vbd 4 1");
    const std::optional<LineEvent> ansam = nextEvent();
    ASSERT_TRUE(ansam.has_value());
    EXPECT_EQ(ansam->text, "ANSAM");
    EXPECT_GE(msBetween(start, ansam->at), 800);

    // Tone 4 right after tone 16: FOIP and no ANSAM timer.
    tone(0, 16);
    pfSimMmpClearCommands();
    tone(0, 4);
    EXPECT_EQ(switches().at(0), "foip 4 1");
    EXPECT_EQ(nextText(1500), "none");
    // Tone 16 right after tone 4: FOIP.
    g_MftdLastTone[0] = 4;
    pfSimMmpClearCommands();
    tone(0, 16);
    EXPECT_EQ(switches().at(0), "foip 4 1");
    // Tone 5 after tone 4 stops the ANSAM timer.
    tone(0, 1);
    EXPECT_EQ(nextText(), "0:V21flag");
    tone(0, 4);
    tone(0, 5);
    EXPECT_EQ(nextText(), "0:ANSAMBAR");
    EXPECT_EQ(nextText(1500), "none");
}

TEST_F(LineEventTest, TonesOfLinesWithoutCallOrOfForeignLinesChangeNothing)
{
    callOn(0, 4);
    ipLineMode(VOIP);
    g_MftdLastTone[1] = 0;
    tone(1, 3); // line 1 has no call
    tone(5, 3);
    tone(-1, 3);
    EXPECT_TRUE(switches().empty());
    EXPECT_EQ(modeReads(), 0u);
    EXPECT_EQ(g_MftdLastTone[1], 0);
    EXPECT_EQ(nextText(200), "none");
}

TEST_F(LineEventTest, FaxRelayStates)
{
    callOn(0, 4);
    ipLineMode(FOIP);
    for (uint32_t state : {2u, 7u, 12u}) {
        pfSimMmpClearCommands();
        mmp(3, 4, {state});
        EXPECT_EQ(switches().at(0), "vbd 4 1") << state;
    }
    for (uint32_t state : {0u, 1u, 13u}) {
        pfSimMmpClearCommands();
        mmp(3, 4, {state});
        EXPECT_TRUE(switches().empty()) << state;
    }
    pfSimMmpClearCommands();
    mmp(3, 4, {9});
    EXPECT_EQ(nextText(), "0:EOF");
    EXPECT_EQ(modeReads(), 2u); // the switch to voice reads the mode again
    // Not in fax relay: nothing but the error.
    ipLineMode(VBD);
    pfSimMmpClearCommands();
    mmp(3, 4, {2});
    EXPECT_TRUE(switches().empty());
    // An IP line no call has.
    pfSimMmpClearCommands();
    mmp(3, 7, {2});
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

TEST_F(LineEventTest, ConnectionCodecPayloadAndMediaTypeEvents)
{
    callOn(0, 4);
    ipLineMode(VBD);
    for (uint32_t event : {0u, 2u, 3u, 4u, 6u}) {
        pfSimMmpClearCommands();
        mmp(5, 4, {event});
        EXPECT_EQ(modeReads(), 0u) << event;
    }
    for (uint32_t event : {1u, 5u}) {
        pfSimMmpClearCommands();
        mmp(5, 4, {event});
        EXPECT_EQ(modeReads(), 1u) << event; // the switch to voice
    }
    pfSimMmpClearCommands();
    mmp(6, 4, {2, 0, 8});
    EXPECT_EQ(modeReads(), 1u);

    // Payload type change: voice goes to VBD; back to voice on the VBD payload.
    ipLineMode(VOIP);
    pfSimMmpClearCommands();
    mmp(12, 4, {0x0800}); // old 0, new 8
    EXPECT_EQ(switches().at(0), "vbd 4 1");
    ipLineMode(VBD);
    pfSimMmpClearCommands();
    mmp(12, 4, {0x0800});
    EXPECT_EQ(modeReads(), 2u);
    pfSimMmpClearCommands();
    mmp(12, 4, {0x1200});
    EXPECT_EQ(modeReads(), 1u);

    // Media type change (type 11, masked off by the registered events, so
    // driven here through the dispatcher directly).
    ipLineMode(VOIP);
    pfSimMmpClearCommands();
    mmp(11, 4, {1, 2});
    EXPECT_EQ(switches().at(0), "foip 4 1");
    pfSimMmpClearCommands();
    mmp(11, 4, {2, 1});
    EXPECT_TRUE(pfSimMmpCommands().empty());
    // Type 10 only logs; an IP line without call changes nothing.
    mmp(10, 4, {1, 2, 3});
    mmp(6, 9, {2, 0, 8});
    mmp(12, 9, {0x0800});
    mmp(11, 9, {1, 2});
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

} // namespace
