#include "media/tests/voice_media_fixture.h"

#include "platform/pfbytes.h"

namespace {

using VoicePortTest = VoiceMediaTest;

TEST_F(VoicePortTest, FirstToneOpensAndProgramsTheLineThenPlays)
{
    config_.voice[1].line_id = 2;
    ASSERT_EQ(velcor_media_port_tone_start(1, 2, 101), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{8, 14, 14, 37, 14, 15, 12}));
    const std::vector<PfSimMmpCommand> detect = commands(14);
    EXPECT_EQ(detect[0].values.at("path"), 2u);
    EXPECT_EQ(detect[0].values.at("profile"), 0u);
    EXPECT_EQ(detect[0].values.at("enable"), 1u);
    EXPECT_EQ(detect[2].values.at("path"), 3u);
    EXPECT_EQ(detect[2].values.at("profile"), 100u);
    const PfSimMmpCommand agc = commands(37).at(0);
    EXPECT_EQ(agc.values.at("direction"), 1u);
    EXPECT_EQ(agc.values.at("enable"), 1u);
    EXPECT_EQ(commands(15).at(0).values.at("enable"), 0u);
    const PfSimMmpCommand tone = commands(12).at(0);
    EXPECT_EQ(tone.values.at("line"), 1u);
    EXPECT_EQ(tone.values.at("one"), 1u);
    EXPECT_EQ(tone.values.at("profile"), 2u);
    EXPECT_EQ(tone.values.at("tone"), 101u);

    // A second tone while one plays keeps the first.
    clearRecords();
    EXPECT_EQ(velcor_media_port_tone_start(1, 2, 109), 0);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(velcor_media_port_tone_stop(1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{13}));
    EXPECT_EQ(velcor_media_port_tone_stop(1), 0);
    EXPECT_EQ(codes().size(), 1u);
}

// A tone stop opens no line: on a port its close left closed (the line's
// Subtract, its hang-up) or one never opened (a ring stopped on an idle line)
// it sends nothing and the line stays closed, without tone detection, gains
// or echo canceller; on an open port it stops the tone that plays.
TEST_F(VoicePortTest, AToneStopOpensNoLine)
{
    enum class Before { ToneThenClosed, NeverOpened, ToneOnOpenLine, OpenWithoutTone };
    struct Case {
        const char* name;
        Before before;
        std::vector<uint32_t> codes; // sent by the stop
        bool open;                   // the line, after the stop
    };
    const Case cases[] = {
        {"tone played, line closed", Before::ToneThenClosed, {}, false},
        {"never opened", Before::NeverOpened, {}, false},
        {"tone playing", Before::ToneOnOpenLine, {13}, true},
        {"open, no tone", Before::OpenWithoutTone, {}, true},
    };
    for (const Case& c : cases) {
        velcor_media_port_close_line(1);
        ASSERT_EQ(pfSimMmpState().lines.count(1), 0u) << c.name;
        if (c.before == Before::OpenWithoutTone) {
            ASSERT_EQ(velcor_media_port_open_line(1), 0) << c.name;
        } else if (c.before != Before::NeverOpened) {
            ASSERT_EQ(velcor_media_port_tone_start(1, 2, 101), 0) << c.name;
        }
        if (c.before == Before::ToneThenClosed) {
            velcor_media_port_close_line(1);
        }
        clearRecords();
        EXPECT_EQ(velcor_media_port_tone_stop(1), 0) << c.name;
        EXPECT_EQ(codes(), c.codes) << c.name;
        EXPECT_EQ(pfSimMmpState().lines.count(1), c.open ? 1u : 0u) << c.name << ": line 1 in the media processor";
        EXPECT_EQ(velcor_media_port_get(1)->open, c.open ? 1 : 0) << c.name;
        EXPECT_EQ(velcor_media_port_get(1)->tone_playing, 0) << c.name;
    }
}

TEST_F(VoicePortTest, GainsOnlyForAMatchingLineAndEchoCancellerParameters)
{
    // line_id not equal to line + 1: neither gains nor AGC.
    config_.voice[0].line_id = 2;
    ASSERT_NE(velcor_media_port_initialize(0), nullptr);
    EXPECT_TRUE(commands(37).empty());
    EXPECT_TRUE(commands(17).empty());
    velcor_media_port_close_line(0);

    clearRecords();
    config_.voice[0] = {1, -3, 5, 1, 0, 0};
    config_.lec_echo_tail = 16;
    ASSERT_NE(velcor_media_port_initialize(0), nullptr);
    const std::vector<PfSimMmpCommand> gains = commands(17);
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(gains[0].values.at("direction"), 2u);
    EXPECT_EQ(static_cast<int16_t>(gains[0].values.at("gain")), -3);
    EXPECT_EQ(gains[1].values.at("direction"), 1u);
    EXPECT_EQ(gains[1].values.at("gain"), 5u);
    // Echo equalizer on: the parameters are read, then written with the tail.
    ASSERT_EQ(commands(48).size(), 1u);
    const PfSimMmpCommand lec = commands(47).at(0);
    const std::vector<uint8_t>& record = lec.blobs.at("record");
    EXPECT_EQ(pfLoadU16(record.data()), 16u);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3], 1);
    EXPECT_EQ(record[4], 1);

    // Parameters already as asked: nothing is written.
    clearRecords();
    pfSimMmpSetReply(48, 12, {16, 0, 1, 1, 1});
    EXPECT_EQ(velcor_media_port_set_lec_status(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{48}));
}

TEST_F(VoicePortTest, ToneDetectionFailureClosesTheLineAgain)
{
    pfSimMmpSetResult(14, 5);
    EXPECT_EQ(velcor_media_port_tone_start(0, 2, 101), -1);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{8, 14, 16}));
    EXPECT_EQ(velcor_media_port_get(0)->open, 0);

    clearRecords();
    pfSimMmpSetResult(14, 0);
    pfSimMmpSetResult(8, 2);
    EXPECT_EQ(velcor_media_port_initialize(0), nullptr);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{8}));
}

// A line whose digit detection is refused on open, and whose close is
// refused too, stays open in the record as the media processor keeps it:
// the next close closes it, or the next open sets its detection up.
TEST_F(VoicePortTest, ALineKeptOpenAfterARefusedDetectionIsClosedOrSetUpNext)
{
    for (const bool closedNext : {true, false}) {
        SCOPED_TRACE(closedNext ? "closed next" : "opened next");
        pfSimMmpSetResult(14, 5, 1);
        pfSimMmpSetResult(16, 5, 1);
        EXPECT_EQ(velcor_media_port_open_line(0), -1);
        EXPECT_EQ(pfSimMmpState().lines.count(0), 1u);
        EXPECT_EQ(velcor_media_port_get(0)->open, 1) << "the record and the media processor disagree";
        clearRecords();
        if (closedNext) {
            EXPECT_EQ(velcor_media_port_close_line(0), 0);
            EXPECT_EQ(commands(16).size(), 1u);
            EXPECT_EQ(pfSimMmpState().lines.count(0), 0u);
            EXPECT_EQ(velcor_media_port_get(0)->open, 0);
            continue;
        }
        uint8_t opened = 1;
        EXPECT_EQ(velcor_media_port_open_line(0, &opened), 0);
        EXPECT_EQ(opened, 0) << "open before";
        const std::vector<PfSimMmpCommand> detect = commands(14);
        ASSERT_FALSE(detect.empty());
        EXPECT_EQ(detect[0].values.at("enable"), 1u);
        clearRecords();
        EXPECT_EQ(velcor_media_port_open_line(0), 0);
        EXPECT_TRUE(codes().empty()) << "set up again";
        EXPECT_EQ(velcor_media_port_close_line(0), 0);
        EXPECT_EQ(pfSimMmpState().lines.count(0), 0u);
    }
}

TEST_F(VoicePortTest, CloseStaysOpenThroughAFlashAndOtherwiseUndoesTheLine)
{
    ASSERT_EQ(velcor_media_port_tone_start(1, 2, 101), 0);
    clearRecords();
    // A flash on the other line does not hold this one open.
    tavgw_mg_set_flashhook_flag(0, 1);
    tavgw_mg_set_flashhook_flag(1, 1);
    EXPECT_EQ(velcor_media_port_close_line(1), 0);
    EXPECT_TRUE(codes().empty());
    EXPECT_TRUE(pfSimSlicCalls().empty());
    EXPECT_EQ(velcor_media_port_get(1)->open, 1);

    tavgw_mg_set_flashhook_flag(1, 0);
    EXPECT_EQ(velcor_media_port_close_line(1), 0);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 1);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{13, 14, 16}));
    EXPECT_EQ(commands(14).at(0).values.at("enable"), 0u);
    // Ringing stopped: LED off (not registered), ring off.
    EXPECT_EQ(slicOf(15), (std::vector<std::string>{"15 led=1 line=1"}));
    EXPECT_EQ(slicOf(6).size(), 1u);
    EXPECT_EQ(velcor_media_port_get(1)->open, 0);

    // Closing a closed port stops tone and ringing only.
    clearRecords();
    EXPECT_EQ(velcor_media_port_close_line(1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{13}));
    EXPECT_EQ(velcor_media_port_open_line(2), -1);
    EXPECT_EQ(velcor_media_port_close_line(2), -1);
    EXPECT_EQ(velcor_media_port_tone_start(2, 1, 1), -1);
    EXPECT_EQ(velcor_media_port_get(-1), nullptr);
}

// The shutdown closes a line that a hook flash holds open: its record is
// forgotten, so the next start opens the line again.
TEST_F(VoicePortTest, TheShutdownClosesALineHeldOpenThroughAFlash)
{
    ASSERT_EQ(velcor_media_port_open_line(0), 0);
    tavgw_mg_set_flashhook_flag(0, 1);
    clearRecords();
    velcor_media_port_shutdown();
    EXPECT_EQ(velcor_media_port_get(0)->open, 0);
    EXPECT_EQ(commands(16).size(), 1u) << "line 0 not closed in the media processor";
    tavgw_mg_set_flashhook_flag(0, 0);

    clearRecords();
    ASSERT_EQ(velcor_media_port_open_line(0), 0);
    EXPECT_EQ(commands(8).size(), 1u) << "line 0 not opened again";
}

TEST_F(VoicePortTest, ModeChangesSendTheRecordsOfTheNewMode)
{
    // Current mode VOIP.
    reply(36, 12, {MMP_LINE_MODE_VOIP});
    EXPECT_EQ(velcor_media_port_change_mode(0, 4, MMP_LINE_MODE_VOIP, 1, 1, 1, 1, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{36}));

    // Voice-band data runs the settings of the line's call; a line no call
    // holds switches nothing.
    clearRecords();
    EXPECT_EQ(velcor_media_port_change_mode(0, 4, MMP_LINE_MODE_VBD, 0, 1, 1, 1, 7), -1);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{36}));
    clearRecords();
    voiceApp().vbd[0] = velcor_media_vbd_params{1, 96, 30};
    velcor_media_port_change_mode(0, 4, MMP_LINE_MODE_VBD, 0, 1, 1, 1, 7);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{36, 11, 15}));
    const std::vector<uint8_t> vbd = commands(11).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(vbd.data()), 1u);
    EXPECT_EQ(vbd[4], 96);
    EXPECT_EQ(pfLoadU32(vbd.data() + 8), 30u);
    EXPECT_EQ(pfLoadU32(vbd.data() + 12), 1u); // 7 is no mode value
    EXPECT_EQ(commands(11).at(0).values.at("line"), 4u);

    clearRecords();
    velcor_media_port_change_mode(0, 4, MMP_LINE_MODE_FOIP, 0, 0, 0, 0, 2);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{36, 2, 15}));
    const std::vector<uint8_t> foip = commands(2).at(0).blobs.at("record");
    ASSERT_EQ(foip.size(), 36u);
    EXPECT_EQ(pfLoadU32(foip.data() + 4), 5u);
    EXPECT_EQ(foip[11], 1);
    EXPECT_EQ(pfLoadU32(foip.data() + 12), 1u);
    EXPECT_EQ(pfLoadU16(foip.data() + 16), 3u);
    EXPECT_EQ(pfLoadU16(foip.data() + 18), 3u);
    EXPECT_EQ(pfLoadU32(foip.data() + 20), 2u);
    EXPECT_EQ(pfLoadU32(foip.data() + 28), 2u);

    // The current mode unreadable counts as 0; VOIP only logs.
    clearRecords();
    pfSimMmpSetResult(36, 3);
    EXPECT_EQ(velcor_media_port_get_ipline_mode(4), 0u);
    velcor_media_port_change_mode(0, 4, MMP_LINE_MODE_VOIP, 1, 1, 1, 1, 1);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{36, 36}));
}

// A switch of a call's IP line to voice-band data or to fax is a step of
// the call: the echo canceller runs the tail of the configuration the call
// was made with, not the one a reread put in force since.
TEST_F(VoicePortTest, AModeSwitchRunsTheEchoTailOfTheLinesCall)
{
    config_.lec_echo_tail = 16;
    auto made = std::make_shared<velcor_config>();
    made->lec_echo_tail = 64;
    voiceApp().callConfig[0] = made;
    voiceApp().vbd[0] = velcor_media_vbd_params{1, 8, 20};
    for (const uint32_t mode : {MMP_LINE_MODE_VBD, MMP_LINE_MODE_FOIP}) {
        SCOPED_TRACE(mode);
        clearRecords();
        reply(36, 12, {MMP_LINE_MODE_VOIP});
        ASSERT_EQ(velcor_media_port_change_mode(0, 4, mode, 1, 1, 1, 1, 1), 0);
        const std::vector<PfSimMmpCommand> lec = commands(47);
        ASSERT_EQ(lec.size(), 1u);
        EXPECT_EQ(pfLoadU16(lec.at(0).blobs.at("record").data()), 64u);
    }
}

TEST_F(VoicePortTest, MediaTypeChangeSwitchesTheCallsIpLine)
{
    reply(36, 12, {MMP_LINE_MODE_VOIP});
    velcor_media_type_change_event(0, 2);
    EXPECT_TRUE(codes().empty()); // no IP line
    voiceApp().ipLine[0] = 6;
    voiceApp().vbd[0] = velcor_media_vbd_params{1, 8, 20};
    velcor_media_type_change_event(0, 2);
    ASSERT_EQ(commands(2).size(), 1u);
    EXPECT_EQ(commands(2).at(0).values.at("line"), 6u);
    clearRecords();
    velcor_media_type_change_event(0, 1);
    ASSERT_EQ(commands(11).size(), 1u);
    clearRecords();
    velcor_media_type_change_event(0, 5);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{}));
}

TEST_F(VoicePortTest, DigitsAndTheDialSequence)
{
    const struct {
        uint32_t id;
        int c;
    } cases[] = {{0, '0'}, {9, '9'}, {10, '*'}, {11, '#'}, {12, 'A'}, {15, 'D'}, {16, 'X'}, {17, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(velcor_media_digit_to_char(c.id), c.c) << c.id;

    ASSERT_EQ(velcor_media_port_tone_start(0, 2, 101), 0);
    clearRecords();
    EXPECT_EQ(velcor_media_port_add_dial_digit(0, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{13})); // the first digit stops the tone
    EXPECT_EQ(velcor_media_port_add_dial_digit(0, 11), 0);
    EXPECT_EQ(velcor_media_port_add_dial_digit(0, 17), -1);
    char buffer[8];
    EXPECT_EQ(velcor_media_port_dial_sequence_get(0, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "1#");
    EXPECT_EQ(velcor_media_port_dial_sequence_get(0, buffer, 2), -1);
    for (int i = 2; i < 32; ++i)
        ASSERT_EQ(velcor_media_port_add_dial_digit(0, 5), 0);
    EXPECT_EQ(velcor_media_port_add_dial_digit(0, 5), -1);
    char full[40];
    EXPECT_EQ(velcor_media_port_dial_sequence_get(0, full, sizeof full), 32);
    velcor_media_port_dial_sequence_reset(0);
    EXPECT_EQ(velcor_media_port_dial_sequence_get(0, full, sizeof full), 0);
    EXPECT_EQ(velcor_media_port_add_dial_digit(2, 1), -1);
    EXPECT_EQ(velcor_media_port_dial_sequence_get(2, full, sizeof full), -1);
}

TEST_F(VoicePortTest, NetworkJitterSetsTheMaximumDelay)
{
    int32_t ip = -1;
    ASSERT_EQ(mmp_open_ip_line(nullptr, &ip), 0);
    reply(24, 12, {1, 30, 120, 20000});
    EXPECT_EQ(velcor_media_port_set_ntjit(ip, "200"), 0);
    const std::vector<uint8_t> record = commands(23).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(record.data()), 1u);
    EXPECT_EQ(pfLoadU32(record.data() + 4), 30u);
    EXPECT_EQ(pfLoadU32(record.data() + 8), 200u);
    EXPECT_EQ(pfLoadU32(record.data() + 12), 20000u);
    EXPECT_EQ(velcor_media_port_set_ntjit(ip, nullptr), -1);
    EXPECT_EQ(velcor_media_port_set_ntjit(-1, "10"), -1);
    pfSimMmpSetResult(23, 4);
    EXPECT_EQ(velcor_media_port_set_ntjit(ip, "10"), -1);
    pfSimMmpSetResult(24, 4);
    EXPECT_EQ(velcor_media_port_set_ntjit(ip, "10"), -1);
    mmp_line_stats stats{};
    EXPECT_EQ(velcor_media_port_get_line_stats(ip, &stats), 0);
    pfSimMmpSetResult(35, 1);
    EXPECT_EQ(velcor_media_port_get_line_stats(ip, &stats), -1);
    pfSimMmpSetResult(15, 1);
    EXPECT_EQ(velcor_media_port_lec_enable(0, 1), -1);
}

} // namespace
