/*
 * Drives the voice media layer's public calls against the simulated SLIC and media processor
 * through the VoiceMediaTest fixture. Each step checks what reached the simulators: SLIC requests
 * by code through slicOf, and media-processor commands by code through commands and codes. Records
 * are cleared between steps so each check sees only its own step. Configuration is changed in the
 * fixture's config_ before the call that reads it. Caller-ID display runs on its own thread, so
 * those tests wait for the expected requests, or for the display's full length, instead of
 * checking at once.
 */
#include "media/tests/voice_media_fixture.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_playback.h"

#include "platform/pfbytes.h"
#include "testing/spawned_process.h"

#include <chrono>
#include <thread>

namespace {

using VoiceApiTest = VoiceMediaTest;

TEST_F(VoiceApiTest, RingingBlinksAndStopTurnsTheLedByRegistration)
{
    EXPECT_EQ(velcor_media_ring_start(0, 99), 0);
    EXPECT_EQ(slicOf(15), (std::vector<std::string>{"15 led=2 line=0"}));
    clearRecords();
    EXPECT_EQ(velcor_media_ring_stop(0), 0);
    EXPECT_EQ(slicOf(15), (std::vector<std::string>{"15 led=1 line=0"}));
    clearRecords();
    // Stop reads the registration from the global per-line table when it runs, so setting the flag
    // here changes the LED it chooses.
    g_tavgw_line_reg[0].registered = 1;
    EXPECT_EQ(velcor_media_ring_stop(0), 0);
    EXPECT_EQ(slicOf(15), (std::vector<std::string>{"15 led=0 line=0"}));
    EXPECT_EQ(velcor_media_ring_start(5, 0), -1);
}

TEST_F(VoiceApiTest, EachToneOperationPlaysItsConfiguredPair)
{
    // The warning and howler cases take their pairs from these fields. The other starts take
    // theirs from the values voiceDefaults set, such as dial tone profile 2 with tone 101.
    config_.wan_tone_profile_id = 3;
    config_.wan_tone_id = 33;
    config_.howler_tone_profile_id = 4;
    config_.howler_tone = 44;
    struct Case {
        int32_t (*start)(int);
        uint32_t profile;
        uint32_t tone;
    };
    // Each case is one start call and the profile and tone its single command 12 must carry.
    const Case cases[] = {{velcor_media_dialtone_start, 2, 101},       {velcor_media_ringback_start, 2, 106},
                          {velcor_media_busytone_start, 2, 109},       {velcor_media_warningtone_start, 3, 33},
                          {velcor_media_howlertone_start, 4, 44},      {velcor_media_callwaiting_tone_start, 2, 7},
                          {velcor_media_xcgspec_tone_start, 2, 6}};
    for (const Case& c : cases) {
        clearRecords();
        EXPECT_EQ(c.start(1), 0);
        const std::vector<PfSimMmpCommand> tones = commands(12);
        ASSERT_EQ(tones.size(), 1u);
        EXPECT_EQ(tones[0].values.at("profile"), c.profile);
        EXPECT_EQ(tones[0].values.at("tone"), c.tone);
        // Stopping after each case means the next start begins with no tone playing.
        EXPECT_EQ(velcor_media_stop_tone(1), 0);
    }
    // A failing tone command: ringback answers it, dial tone answers 0.
    pfSimMmpSetResult(12, 7);
    // The armed result 7 stays in force for both calls.
    EXPECT_EQ(velcor_media_ringback_start(1), 7);
    EXPECT_EQ(velcor_media_dialtone_start(1), 0);
}

TEST_F(VoiceApiTest, CallerIdRecordFlags)
{
    struct Case {
        const char* number;
        const char* time;
        int32_t timeSwitch;
        uint16_t flags;
    };
    // Every record carries 0x2000|0x0008. A null number adds 0x0080 and puts 'P' at byte 199. Any
    // number, including "Anonymous", adds 0x0002 instead. A nonzero time switch adds 0x0001.
    const Case cases[] = {{nullptr, nullptr, 0, 0x2000 | 0x0008 | 0x0080},
                          {"Anonymous", nullptr, 0, 0x2000 | 0x0008 | 0x0002},
                          {"Anonymous", nullptr, 1, 0x2000 | 0x0008 | 0x0002 | 0x0001},
                          {"5551234", "12241830", 1, 0x2000 | 0x0008 | 0x0002 | 0x0001}};
    for (const Case& c : cases) {
        config_.cid_time_switch = c.timeSwitch;
        mmp_caller_id_data record;
        velcor_media_callerid_record(&record, c.number, c.time);
        // The first word (128) and the word at offset 216 (1) are the same for every case.
        EXPECT_EQ(pfLoadU32(record.bytes), 128u);
        EXPECT_EQ(pfLoadU32(record.bytes + 216), 1u);
        EXPECT_EQ(pfLoadU16(record.bytes + 220), c.flags);
        EXPECT_EQ(record.bytes[199], c.number == nullptr ? 'P' : 0);
        if (c.number != nullptr) {
            EXPECT_STREQ(reinterpret_cast<const char*>(record.bytes + 13), c.number);
        }
        // With the switch off, the time field stays empty. With it on, it holds 8 characters even
        // when no time is given, as in the third case.
        if (c.timeSwitch == 0) {
            EXPECT_EQ(record.bytes[4], 0);
        } else {
            EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(record.bytes + 4)), 8u);
        }
    }
    mmp_caller_id_data record;
    // A longer time is cut to its first 8 characters, so "1224183099" is stored as "12241830".
    velcor_media_callerid_record(&record, nullptr, "1224183099");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.bytes + 4), "12241830");
    // A number too long for the record is cut before the 'P' marker.
    const std::string longNumber(300, '7');
    velcor_media_callerid_record(&record, longNumber.c_str(), nullptr);
    // The 300-digit number stops at VELCOR_MEDIA_CID_NUMBER_MAX. Byte 199 stays 0 because a number
    // was given.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(record.bytes + 13)), VELCOR_MEDIA_CID_NUMBER_MAX);
    EXPECT_EQ(record.bytes[199], 0);
}

TEST_F(VoiceApiTest, CallerIdSequenceRingsSendsTheRecordAndRingsAgain)
{
    // The time switch is off and profile 3 is set, so the sent record's flags lack 0x0001 and the
    // command carries value 3.
    config_.cid_time_switch = 0;
    config_.cid_profile_type1 = 3;
    EXPECT_EQ(velcor_media_callerid_start(1, "5551234", nullptr), 0);
    // The start returns before the record goes out; the display's thread sends it later.
    EXPECT_TRUE(commands(9).empty()) << "the caller waited for the record";
    // LED blink, LED off, LED blink again; the line fed for on-hook transmission.
    ASSERT_TRUE(zntest::waitFor([] { return slicOf(15).size() == 3; }));
    EXPECT_EQ(slicOf(15), (std::vector<std::string>{"15 led=2 line=1", "15 led=1 line=1", "15 led=2 line=1"}));
    // One line-feed request (10) feeds the line for on-hook transmission.
    EXPECT_EQ(slicOf(10).size(), 1u);
    const std::vector<PfSimMmpCommand> cid = commands(9);
    ASSERT_EQ(cid.size(), 1u);
    EXPECT_EQ(cid[0].values.at("line"), 1u);
    EXPECT_EQ(cid[0].values.at("value"), 3u);
    EXPECT_EQ(pfLoadU16(cid[0].blobs.at("record").data() + 220), 0x2000 | 0x0008 | 0x0002);
    EXPECT_EQ(velcor_media_callerid_stop(1), 0) << "over: nothing left to end";

    // For the invalid lines -1 and 2, start is refused and stop answers 0. Neither reaches either
    // simulator.
    for (int line : {-1, 2}) {
        clearRecords();
        EXPECT_EQ(velcor_media_callerid_start(line, "1", nullptr), -1) << line;
        EXPECT_EQ(velcor_media_callerid_stop(line), 0) << line;
        EXPECT_TRUE(codes().empty()) << line;
        EXPECT_TRUE(pfSimSlicCalls().empty()) << line;
    }
}

// Stopped, a display under way takes no further step; the stop lets go of
// its ring, which nothing else held.
TEST_F(VoiceApiTest, CallerIdStopEndsTheSequenceAtOnce)
{
    EXPECT_EQ(velcor_media_callerid_start(0, "5551234", nullptr), 0);
    // Waiting for the first ring request (6) means the stop catches the display in the middle of
    // its sequence.
    ASSERT_TRUE(zntest::waitFor([] { return !slicOf(6).empty(); }));
    // A stop during a display answers 1, and a second stop answers 0.
    EXPECT_EQ(velcor_media_callerid_stop(0), 1);
    EXPECT_EQ(slicOf(6).back(), "6 line=0 operation=" + std::to_string(SI_CHANNEL_OP_RING_OFF)) << "the line rings on";
    const std::vector<std::string> stopped = slicRequests();
    const size_t shown = commands(9).size();
    EXPECT_EQ(velcor_media_callerid_stop(0), 0);
    // The sleep runs past the sequence length plus a margin. After it, neither the SLIC requests
    // nor the record count may have grown.
    std::this_thread::sleep_for(std::chrono::milliseconds(VELCOR_MEDIA_CALLERID_SEQUENCE_MS + 500));
    EXPECT_EQ(slicRequests(), stopped);
    EXPECT_EQ(commands(9).size(), shown);
}

// A line the line handling closed during the display (its hang-up's close,
// on another thread) gets no record: the display's thread, which holds none
// of the line's locks, does not open it again, nor ring it.
TEST_F(VoiceApiTest, CallerIdDisplayOpensNoLineClosedDuringIt)
{
    ASSERT_EQ(velcor_media_callerid_start(0, "5551234", nullptr), 0);
    ASSERT_EQ(pfSimMmpState().lines.count(0), 1u) << "the start opens the line";
    // The close runs on another thread and is joined before any check, so the line is closed while
    // the display is still under way.
    std::thread closer([] { velcor_media_port_close_line(0); });
    closer.join();
    ASSERT_EQ(pfSimMmpState().lines.count(0), 0u);
    // The rings counted so far are the baseline; any ring after the close would raise the count.
    const size_t rang = ringsOn(0);
    // Ring, ring off, record, ring: all of it over once the display's length has passed.
    waitOutDisplay([rang] { return ringsOn(0) > rang; });
    EXPECT_EQ(ringsOn(0), rang) << "the display rang the line closed during it";
    EXPECT_TRUE(commands(9).empty()) << "a caller-ID record for a closed line";
    EXPECT_EQ(pfSimMmpState().lines.count(0), 0u) << "line 0 opened again in the media processor by the display";
    EXPECT_EQ(velcor_media_port_get(0)->open, 0) << "port 0 opened again by the display's thread";
}

// Once the displays are shut down (the media layer's shutdown, before it
// closes the devices), a display asked for starts nothing and opens no line
// until the layer starts again.
TEST_F(VoiceApiTest, NoDisplayStartsOnceTheDisplaysAreShutDown)
{
    // After the caller-ID shutdown, a start answers -1 and sends nothing to either simulator.
    velcor_media_callerid_shutdown();
    EXPECT_EQ(velcor_media_callerid_start(0, "5551234", nullptr), -1);
    EXPECT_EQ(pfSimMmpState().lines.count(0), 0u) << "the refused display opened line 0";
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_TRUE(pfSimSlicCalls().empty());

    velcor_media_callerid_init();
    EXPECT_EQ(velcor_media_callerid_start(0, "5551234", nullptr), 0);
    EXPECT_EQ(pfSimMmpState().lines.count(0), 1u);
}

TEST_F(VoiceApiTest, JoinLeavesAnotherBridgeFirstAndSkipsTheSameOne)
{
    ASSERT_EQ(mmp_open_line(1), 0);
    const int32_t first = velcor_media_conf_bridge_create();
    const int32_t second = velcor_media_conf_bridge_create();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);
    clearRecords();
    // A line in no bridge gets a query (3) and then a join (6).
    EXPECT_EQ(velcor_media_conf_bridge_join(first, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{3, 6}));
    clearRecords();
    // When the line is already in that bridge, only the query is sent.
    EXPECT_EQ(velcor_media_conf_bridge_join(first, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{3})) << "already there";

    clearRecords();
    // When the line is in another bridge, it is queried, then leaves the first bridge (5) and
    // joins the second (6). The bridge fields show which bridge each command named.
    EXPECT_EQ(velcor_media_conf_bridge_join(second, 1), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{3, 5, 6}));
    EXPECT_EQ(commands(5).at(0).values.at("bridge"), static_cast<uint32_t>(first));
    EXPECT_EQ(commands(6).at(0).values.at("bridge"), static_cast<uint32_t>(second));
    EXPECT_EQ(velcor_media_conf_bridge_of_line(1), second);

    // Leave only from the bridge that holds the line.
    clearRecords();
    EXPECT_EQ(velcor_media_conf_bridge_leave(first, 1), 0);
    // Leaving a bridge that does not hold the line sends only the query.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(velcor_media_conf_bridge_has_line(second, 1), 1);
    EXPECT_EQ(velcor_media_conf_bridge_has_line(first, 1), 0);
    EXPECT_EQ(velcor_media_conf_bridge_leave(second, 1), 0);
    // Only the leave from the second bridge sent a command 5.
    EXPECT_EQ(commands(5).size(), 1u);
    EXPECT_EQ(velcor_media_conf_bridge_has_line(second, 1), 0);
    EXPECT_EQ(velcor_media_conf_bridge_of_line(1), -1) << "the device's failure for a line in no bridge";
    EXPECT_TRUE(pfSimMmpState().refused.empty());

    // A join the device fails answers -1; a failed query its result.
    clearRecords();
    pfSimMmpSetResult(6, 2);
    // A join whose command 6 fails with 2 answers -1, after the same query and join commands.
    EXPECT_EQ(velcor_media_conf_bridge_join(first, 1), -1);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{3, 6}));
    pfSimMmpSetResult(3, 9);
    // A failed query result of 9 is passed back by bridge_of_line, while has_line answers 0.
    EXPECT_EQ(velcor_media_conf_bridge_of_line(1), 9);
    EXPECT_EQ(velcor_media_conf_bridge_has_line(first, 1), 0);
}

TEST_F(VoiceApiTest, BridgesAreCreatedListedAndDestroyed)
{
    // Create answers the bridge id carried in the reply, so 12 gives 12 and -1 gives -1. When the
    // command itself fails with 1, the reply's 3 is ignored and -1 is returned.
    reply(7, 8, {12});
    EXPECT_EQ(velcor_media_conf_bridge_create(), 12);
    reply(7, 8, {static_cast<uint32_t>(-1)});
    EXPECT_EQ(velcor_media_conf_bridge_create(), -1);
    pfSimMmpSetResult(7, 1);
    reply(7, 8, {3});
    EXPECT_EQ(velcor_media_conf_bridge_create(), -1);

    // Exists reads the listing replies. Bridge 12 is found, 7 is not, and a failing list command
    // answers 0.
    reply(34, 8, {5, 12});
    reply(34, 264, {2});
    EXPECT_EQ(velcor_media_conf_bridge_exists(12), 1);
    EXPECT_EQ(velcor_media_conf_bridge_exists(7), 0);
    pfSimMmpSetResult(34, 1);
    EXPECT_EQ(velcor_media_conf_bridge_exists(12), 0);

    clearRecords();
    EXPECT_EQ(velcor_media_conf_bridge_destroy(12), 0);
    // Destroy sends one command 4 naming the bridge.
    EXPECT_EQ(commands(4).at(0).values.at("bridge"), 12u);
}

TEST_F(VoiceApiTest, JitterBufferTakesTheConfiguredValues)
{
    // With jitter mode 1, setting the buffer sends 24 and then 23. The record holds mode 1 and
    // then the defaults' 30, 120 and 20000 from min_delay_ms, max_delay_ms and adaptation_rate.
    config_.jitter_mode = 1;
    int32_t ip = -1;
    ASSERT_EQ(mmp_open_ip_line(nullptr, &ip), 0);
    clearRecords();
    EXPECT_EQ(velcor_media_set_jitter_buffer(ip), 0);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{24, 23}));
    const std::vector<uint8_t> record = commands(23).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(record.data()), 1u);
    EXPECT_EQ(pfLoadU32(record.data() + 4), 30u);
    EXPECT_EQ(pfLoadU32(record.data() + 8), 120u);
    EXPECT_EQ(pfLoadU32(record.data() + 12), 20000u);
    pfSimMmpSetResult(23, 6);
    // A failing command 23 passes its result 6 back.
    EXPECT_EQ(velcor_media_set_jitter_buffer(ip), 6);
}

TEST_F(VoiceApiTest, HookStateAndPassThroughs)
{
    pfSimSlicSetHook(1, true);
    pfSimSlicQueueHookReads(1, {1});
    pfSimSlicInjectEvents(1, {11});
    ASSERT_EQ(libslic_handle_event(libslic_get_file_descriptor()), 0);
    EXPECT_NE(velcor_media_get_hook_status(1), 0);
    EXPECT_EQ(velcor_media_get_hook_status(0), 0);
    EXPECT_EQ(velcor_media_get_hook_status(7), 0);

    clearRecords();
    // The nonzero argument 0x101 is sent as enable=1.
    EXPECT_EQ(velcor_media_lec_enable(0, 0x101), 0);
    EXPECT_EQ(commands(15).at(0).values.at("enable"), 1u);

    velcor_media_playback_init();
    const int32_t player = velcor_media_player_create(nullptr);
    EXPECT_GE(player, 2) << "a playback line, above the phone lines";
    // After the player is destroyed, a destroy of the same id through the recorder call answers
    // -1.
    EXPECT_EQ(velcor_media_player_destroy(player), 0);
    EXPECT_EQ(velcor_media_recorder_destroy(player), -1);
    EXPECT_TRUE(pfSimMmpState().lines.empty()) << "the playback line is closed";
    velcor_media_playback_shutdown();
}

} // namespace
