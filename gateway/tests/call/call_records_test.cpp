/*
 * Drives the gateway's call records against the simulated media processor. Each test allocates
 * calls from a four-slot table, feeds SDP through the media channel functions and joins lines. It
 * then reads back the record fields and the commands the processor received, grouped by code.
 * nextBridge and nextIpLine set the ids the next bridge or IP line will get, while reply and
 * pfSimMmpSetResult script answers and failures. SetUp must bring up the codecs, local addresses
 * and call table before any call is made, and TearDown hangs up every call so the next test finds
 * all slots free.
 */
#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_pair.h"
#include "gateway/tests/call/gateway_media_fixture.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_playback.h"
#include "platform/pfbytes.h"

namespace {

class CallRecordsTest : public GatewayMediaTest {
protected:
    void SetUp() override
    {
        GatewayMediaTest::SetUp();
        ASSERT_EQ(velcor_media_codec_init(config_), 0);
        velcor_media_set_local_addresses(config_);
        ASSERT_EQ(tavgw_call_init(), 0);
        // Clearing here leaves each test with only the commands it causes.
        pfSimMmpClearCommands();
    }
    void TearDown() override
    {
        tavgw_call_hangup_all();
        GatewayMediaTest::TearDown();
    }
};

// Builds a session with an IPv4 connection line ahead of the given media lines; a c= line placed
// after an m= line belongs to that media.
std::string audioSdp(const std::string& media)
{
    return "v=0\r\nc=IN IP4 192.0.2.7\r\n" + media;
}

TEST_F(CallRecordsTest, FourCallsThenRefusalAndAFreedSlotComesBack)
{
    velcor_call* calls[4];
    for (uint32_t i = 0; i < 4; ++i) {
        // Each allocation takes the bridge id set here and sends one code 7 command. So slot i
        // gets bridge 10+i and rtp index 20+i, with line and player unset at -1.
        nextBridge(static_cast<int32_t>(10 + i));
        calls[i] = velcor_call_alloc(20 + i);
        ASSERT_NE(calls[i], nullptr);
        EXPECT_EQ(velcor_call_get_index(calls[i]), i);
        EXPECT_EQ(calls[i]->conf_slot, static_cast<int32_t>(10 + i));
        EXPECT_EQ(calls[i]->rtp_idx, 20 + i);
        EXPECT_EQ(calls[i]->acc_id, -1);
        EXPECT_EQ(calls[i]->player, -1);
    }
    EXPECT_EQ(commands(7).size(), 4u);
    EXPECT_EQ(velcor_call_manager.count, 4u);
    // All four slots are taken, so a fifth allocation returns null and leaves the count at 4.
    EXPECT_EQ(velcor_call_alloc(99), nullptr);
    EXPECT_EQ(velcor_call_manager.count, 4u);

    pfSimMmpClearCommands();
    tavgw_call_free(calls[1]);
    EXPECT_EQ(values(4, "bridge"), (std::vector<uint32_t>{11})); // its bridge destroyed
    EXPECT_EQ(velcor_call_manager.count, 3u);
    EXPECT_EQ(tavgw_call_find(1), nullptr);
    // Walking on from slot 0 skips the freed slot 1.
    EXPECT_EQ(velcor_call_next(calls[0]), calls[2]);
    nextBridge(30);
    velcor_call* again = velcor_call_alloc(7);
    ASSERT_NE(again, nullptr);
    // Allocation reuses the lowest free slot, here 1, with the new bridge 30.
    EXPECT_EQ(velcor_call_get_index(again), 1u);
    EXPECT_EQ(again->conf_slot, 30);
}

TEST_F(CallRecordsTest, FindAndGettersByCallId)
{
    nextBridge(1);
    velcor_call* call = velcor_call_alloc(0);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(tavgw_call_find(0), call);
    // 4 lies past the four slots, -1 below them, and 1 is a free slot. All three give the
    // defaults: no record, role 1, line -1 and media status 4.
    const int ids[] = {4, -1, 1};
    for (int id : ids) {
        EXPECT_EQ(tavgw_call_find(id), nullptr) << id;
        EXPECT_EQ(tavgw_call_get_role(id), 1u) << id;
        EXPECT_EQ(tavgw_call_get_acc_id(id), -1) << id;
        EXPECT_EQ(tavgw_call_get_media_status(id), 4u) << id;
    }
    call->media_status = 2;
    EXPECT_EQ(tavgw_call_get_media_status(0), 2u);
    // A live call that has joined no line keeps role 1.
    EXPECT_EQ(tavgw_call_get_role(0), 1u);

    // Hangup frees the record and drops the count to 0.
    tavgw_call_hangup(call);
    EXPECT_EQ(tavgw_call_find(0), nullptr);
    EXPECT_EQ(velcor_call_manager.count, 0u);
    // A free with nothing counted leaves the count at 0.
    tavgw_call_free(call);
    EXPECT_EQ(velcor_call_manager.count, 0u);
}

TEST_F(CallRecordsTest, CreateCallNamesTheRecordAndSelectsTheFirstMedia)
{
    nextBridge(5);
    // create_call allocates a record, names it and selects media 0 before any SDP is seen.
    ASSERT_EQ(velcor_call_create_call(3, "rtp/3"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/3");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->media_index, 0);
    EXPECT_EQ(velcor_call_find_by_name("RTP/3"), nullptr); // the key is case-sensitive
    EXPECT_EQ(velcor_call_find_by_name(nullptr), nullptr);
    // Names need not be unique: three records named alike fill the table, so the fifth create
    // returns -1.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(velcor_call_create_call(4 + i, "more"), 0);
    EXPECT_EQ(velcor_call_create_call(9, "fifth"), -1);
}

TEST_F(CallRecordsTest, MediaChannelSelection)
{
    const struct {
        const char* media;
        int expected; // media index, or -1 for 488
    } cases[] = {
        {"m=audio 5004 RTP/SAVP 0\r\nm=audio 5006 RTP/AVP 0\r\n", 1},
        {"m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\n", 0},
        {"m=audio 5004 RTP/AVP 0\r\nm=audio 5006 RTP/AVP 8\r\n", 1},
        {"m=audio 0 RTP/AVP 0\r\nm=audio 5006 RTP/SAVP 0\r\n", 1},
        {"m=audio 0 RTP/AVP 0\r\n", -1},
        {"m=audio 5004 RTP/AVP 0\r\nc=IN IP6 ::1\r\nm=audio 5006 RTP/SAVP 0\r\n", 1},
        {"m=audio 5004 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n", -1},
        {"m=video 5004 RTP/AVP 31\r\nm=image 5006 udptl t38\r\n", -1},
        // A refused stream before or after the audio does not hide it.
        {"m=image 0 udptl t38\r\nm=audio 5004 RTP/AVP 0\r\n", 1},
        {"m=video 0 RTP/AVP 31\r\nm=audio 5004 RTP/AVP 0\r\n", 1},
        {"m=audio 5004 RTP/AVP 0\r\nm=image 0 udptl t38\r\n", 0},
        {"m=image 0 udptl t38\r\nm=audio 0 RTP/AVP 0\r\n", -1},
        {"", -1},
    };
    nextBridge(2);
    velcor_call* call = velcor_call_alloc(0);
    ASSERT_NE(call, nullptr);
    for (const auto& c : cases) {
        SdpList sdp({audioSdp(c.media)});
        ASSERT_TRUE(sdp.ok()) << c.media;
        int status = 0;
        // A bridge the media processor holds: a case that tore the last one
        // down makes it again.
        if (call->conf_slot < 0) {
            nextBridge(2);
            call->conf_slot = velcor_media_conf_bridge_create();
        }
        ASSERT_EQ(call->conf_slot, 2);
        // Media 0 of the session is passed; on success and on 488 the status receives the same
        // value as the result.
        const int result = velcor_call_media_channel_init(call, 0, sdp.at(0), &status);
        if (c.expected >= 0) {
            EXPECT_EQ(result, 0) << c.media;
            EXPECT_EQ(call->media_index, c.expected) << c.media;
            EXPECT_EQ(status, 0) << c.media;
        } else {
            EXPECT_EQ(result, 488) << c.media;
            EXPECT_EQ(status, 488) << c.media;
            EXPECT_EQ(call->conf_slot, -1) << c.media; // channel torn down
        }
    }
    SdpList none({audioSdp("m=audio 0 RTP/AVP 0\r\n")});
    // A null status pointer is accepted, and the result still carries 488.
    EXPECT_EQ(velcor_call_media_channel_init(call, 0, none.at(0), nullptr), 488);
}

TEST_F(CallRecordsTest, RemoteMediaAddressesTheGatewayCanSendTo)
{
    const struct {
        const char* sdp;
        velcor_call_remote expected;
    } cases[] = {
        {"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_USABLE},
        {"v=0\r\nc=IN IP6 ::1\r\nm=audio 5004 RTP/AVP 0\r\nc=IN IP4 192.0.2.9\r\n", VELCOR_CALL_REMOTE_USABLE},
        {"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 0 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_NO_MEDIA},
        {"v=0\r\nc=IN IP6 ::1\r\nm=audio 0 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_NO_MEDIA},
        {"v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 5004 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_NO_MEDIA},
        {"v=0\r\nc=IN IP6 ::1\r\nm=audio 45010 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_UNUSABLE},
        {"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0\r\nc=IN IP6 ::1\r\n", VELCOR_CALL_REMOTE_UNUSABLE},
        {"v=0\r\nc=IN IP4 media.example\r\nm=audio 5004 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_UNUSABLE},
        {"v=0\r\nc=IN IP4 192.0.2.300\r\nm=audio 5004 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_UNUSABLE},
        {"v=0\r\nm=audio 5004 RTP/AVP 0\r\n", VELCOR_CALL_REMOTE_UNUSABLE},
    };
    for (const auto& c : cases) {
        SdpList sdp({c.sdp});
        ASSERT_TRUE(sdp.ok()) << c.sdp;
        ZnSdpMsg* msg = sdp.at(0);
        // Only the first media description is classified.
        EXPECT_EQ(velcor_call_remote_of(msg, znSdpMsgGetMediaDescr(msg, 0)), c.expected) << c.sdp;
    }
}

TEST_F(CallRecordsTest, RemoteSdpBuildsTheSessionAndJoinsItsIpLineToTheBridge)
{
    nextBridge(6);
    ASSERT_EQ(velcor_call_create_call(1, "rtp/1"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(0), 255); // no call on the line
    call->acc_id = 0;
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(0), 255); // no session yet

    SdpList remote({audioSdp("m=audio 5004 RTP/AVP 0\r\n")});
    nextIpLine(4);
    pfSimMmpClearCommands();
    ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
    ASSERT_NE(call->session, nullptr);
    EXPECT_EQ(call->session->info.phone_line, 0);
    EXPECT_EQ(call->session->info.local_call, -1);
    EXPECT_EQ(call->session->info.rtp_index, 1);
    ASSERT_EQ(commands(19).size(), 1u);
    ASSERT_EQ(commands(6).size(), 1u);
    EXPECT_EQ(commands(6).at(0).values.at("bridge"), 6u);
    EXPECT_EQ(commands(6).at(0).values.at("line"), 4u);
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(0), 4);
    EXPECT_EQ(velcor_call_get_line_from_ip_line(4), 0);
    EXPECT_EQ(velcor_call_get_line_from_ip_line(5), 255);

    // A second remote SDP replaces the session: the old IP line is closed.
    nextIpLine(0);
    pfSimMmpClearCommands();
    SdpList second({audioSdp("m=audio 5006 RTP/AVP 0\r\n")});
    ASSERT_EQ(tavgw_call_media_channel_update(call, second.get(), nullptr), 0);
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{4}));
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(0), 255); // IP line id 0 means none

    // A null call is refused with -1.
    EXPECT_EQ(tavgw_call_media_channel_update(nullptr, remote.get(), nullptr), -1);
    // A Remote no session can be built from (no media, or a stream with no
    // codec to run) is refused before the session in place closes.
    const velcor_media_session* kept = call->session;
    pfSimMmpClearCommands();
    for (const char* text : {"v=0\r\nc=IN IP4 192.0.2.7\r\n", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=image 5006 udptl t38\r\n"}) {
        SdpList refused({text});
        EXPECT_EQ(tavgw_call_media_channel_update(call, refused.get(), nullptr), -1) << text;
        EXPECT_EQ(call->session, kept) << text;
        EXPECT_TRUE(pfSimMmpCommands().empty()) << text;
    }
}

// The new session fails on the device after the old one closed (PCMA, with
// redundancy, has its RFC 2198 setting refused): the call gets the old
// session back, joined to its bridge, and goes on as it was.
TEST_F(CallRecordsTest, ASessionTheDeviceRefusesBringsTheOldOneBack)
{
    // Reconfigures the codec settings so that the PCMA session below is the one the device
    // refuses; the PCMU session opened first must come back.
    voiceSetCodec(config_, 1, "PCMA", 8, 0, 1, 97);
    ASSERT_EQ(velcor_media_codec_reconfigure(config_), 0);
    nextBridge(6);
    ASSERT_EQ(velcor_call_create_call(1, "rtp/1"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    call->acc_id = 0;
    SdpList pcmu({audioSdp("m=audio 5004 RTP/AVP 0\r\n")});
    nextIpLine(4);
    ASSERT_EQ(tavgw_call_media_channel_update(call, pcmu.get(), nullptr), 0);

    // Command 52 answers -3 from now on, so the next session fails on the device after the old one
    // has closed.
    pfSimMmpSetResult(52, -3);
    pfSimMmpClearCommands();
    SdpList pcma({audioSdp("m=audio 5006 RTP/AVP 8\r\n")});
    EXPECT_EQ(tavgw_call_media_channel_update(call, pcma.get(), nullptr), -1);
    ASSERT_NE(call->session, nullptr);
    EXPECT_EQ(call->session->info.streams[0].remote.port, 5004u);
    EXPECT_EQ(call->session->info.streams[0].tx_pt, 0u);
    EXPECT_EQ(call->session->info.phone_line, 0);
    // Both IP lines the media processor gave (4 each time) were closed, the
    // old one and the refused one; the one opened again is in the bridge.
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{4, 4}));
    ASSERT_EQ(commands(19).size(), 2u);
    // The second code 19 record belongs to the reopened session and carries the old port 5004 at
    // byte 52.
    EXPECT_EQ(pfLoadU32(commands(19).at(1).blobs.at("record").data() + 52), 5004u);
    EXPECT_EQ(pfLoadU32(commands(21).back().blobs.at("record").data()), 2u); // PCMU
    EXPECT_EQ(values(6, "bridge"), (std::vector<uint32_t>{6}));
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(0), 4);
}

TEST_F(CallRecordsTest, ACallWithASessionButNoLineHasNoPhoneLine)
{
    nextBridge(6);
    ASSERT_EQ(velcor_call_create_call(1, "rtp/1"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    SdpList remote({audioSdp("m=audio 5004 RTP/AVP 0\r\n")});
    nextIpLine(3);
    ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
    EXPECT_EQ(call->acc_id, -1);
    EXPECT_EQ(velcor_call_get_line_from_ip_line(3), 255);
    EXPECT_EQ(velcor_call_find_by_line(-1), nullptr);
}

TEST_F(CallRecordsTest, JoiningALineSetsSilenceSuppressionFromItsVoiceSettings)
{
    config_->voice[1].silence_compression = 1;
    const struct {
        int line;
        uint32_t enable;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        nextBridge(8);
        velcor_call* call = velcor_call_alloc(0);
        ASSERT_NE(call, nullptr);
        SdpList remote({audioSdp("m=audio 5004 RTP/AVP 0\r\n")});
        nextIpLine(2);
        ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
        pfSimMmpClearCommands();
        ASSERT_EQ(velcor_call_join_locall_call(call, c.line), 0);
        EXPECT_EQ(call->role, 0u);
        EXPECT_EQ(call->acc_id, c.line);
        EXPECT_EQ(values(8, "line"), (std::vector<uint32_t>{static_cast<uint32_t>(c.line)}));
        ASSERT_EQ(commands(6).size(), 1u);
        EXPECT_EQ(commands(6).at(0).values.at("line"), static_cast<uint32_t>(c.line));
        ASSERT_EQ(commands(26).size(), 1u);
        EXPECT_EQ(commands(26).at(0).values.at("line"), 2u);
        EXPECT_EQ(commands(26).at(0).values.at("enable"), c.enable);
        // Each case hangs up so the next one allocates a fresh record with bridge 8.
        tavgw_call_hangup(call);
    }
    // Without a session nothing is sent about silence suppression.
    nextBridge(8);
    velcor_call* call = velcor_call_alloc(0);
    pfSimMmpClearCommands();
    ASSERT_EQ(velcor_call_join_locall_call(call, 1), 0);
    EXPECT_TRUE(commands(26).empty());
    // A null call is answered with 0 as well.
    EXPECT_EQ(velcor_call_join_locall_call(nullptr, 1), 0);
}

// A join the media processor refuses leaves the call as it was: its bridge
// stays, and the line is not the call's.
TEST_F(CallRecordsTest, AFailedJoinLeavesTheCallAsItWas)
{
    nextBridge(8);
    velcor_call* call = velcor_call_alloc(0);
    // The join command answers 1, so the join fails before the record changes.
    pfSimMmpSetResult(6, 1);
    EXPECT_NE(velcor_call_join_locall_call(call, 0), 0);
    EXPECT_EQ(call->valid, 1);
    EXPECT_EQ(call->conf_slot, 8);
    EXPECT_EQ(call->acc_id, -1);
    EXPECT_EQ(velcor_call_find_by_line(0), nullptr);
    EXPECT_TRUE(commands(4).empty()) << "the bridge is not destroyed";
}

TEST_F(CallRecordsTest, ALineInOneCallIsNotTakenByAnother)
{
    nextBridge(8);
    velcor_call* first = velcor_call_alloc(0);
    ASSERT_EQ(velcor_call_join_locall_call(first, 0), 0);
    nextBridge(9);
    velcor_call* second = velcor_call_alloc(1);
    pfSimMmpClearCommands();
    // Joining a line already held by another call returns 0, but sends nothing and leaves the
    // second call without a line.
    EXPECT_EQ(velcor_call_join_locall_call(second, 0), 0);
    EXPECT_TRUE(commands(5).empty());
    EXPECT_TRUE(commands(6).empty());
    EXPECT_EQ(second->acc_id, -1);
    EXPECT_EQ(velcor_call_find_by_line(0), first);
    // The other line joins the second call as ever.
    EXPECT_EQ(velcor_call_join_locall_call(second, 1), 0);
    EXPECT_EQ(values(6, "line"), (std::vector<uint32_t>{1}));
}

TEST_F(CallRecordsTest, HangupLeavesTheBridgeClosesTheIpLineAndDestroysTheBridge)
{
    nextBridge(9);
    ASSERT_EQ(velcor_call_create_call(2, "rtp/2"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/2");
    SdpList remote({audioSdp("m=audio 5004 RTP/AVP 0\r\n")});
    nextIpLine(5);
    ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
    reply(3, 12, {9}); // the IP line sits in the call's bridge
    pfSimMmpClearCommands();
    EXPECT_EQ(tavgw_call_hangup(call), 0);
    // Code 3 answers are scripted by reply and left out, so only the order of the rest is checked:
    // code 5, then 4, then 16.
    std::vector<uint32_t> order;
    for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
        if (c.code != 3)
            order.push_back(c.code);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 4, 16}));
    EXPECT_EQ(values(5, "line"), (std::vector<uint32_t>{5}));
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{5}));
    EXPECT_EQ(call->valid, 0);
    EXPECT_EQ(call->session, nullptr);
    EXPECT_EQ(call->name[0], '\0');
    // With no live record left, walking from the start finds nothing.
    EXPECT_EQ(velcor_call_next(nullptr), nullptr);
}

// A line that leaves a call, or the other line it spoke with, is back in
// the state its hook says as its events tell it (the SLIC library, which
// may be ahead of them, reads the other way here); a leave that is not the
// line's changes nothing.
TEST_F(CallRecordsTest, ALineLeavingACallIsBackInTheStateOfItsHook)
{
    struct Case {
        const char* name;
        bool pair;
        bool offHook;
        uint32_t state;
    };
    for (const Case& c : {Case{"a call, on hook", false, false, MEGACO_PORT_ONHOOK},
                          Case{"a call, off hook", false, true, MEGACO_PORT_OFFHOOK},
                          Case{"the other line, on hook", true, false, MEGACO_PORT_ONHOOK},
                          Case{"the other line, off hook", true, true, MEGACO_PORT_OFFHOOK}}) {
        SCOPED_TRACE(c.name);
        for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
            // Every line starts connected, with its hook given both to the SLIC library and to
            // g_tavgw_line_hook. A change in state therefore shows only where a leave acts.
            ASSERT_EQ(slicReportHook(line, !c.offHook), 0);
            g_tavgw_line_hook[line] = c.offHook ? 1 : 0;
            g_tavgw_pots_line[line].pots_state = MEGACO_PORT_CONNECTED;
        }
        nextBridge(8);
        if (c.pair) {
            ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
            velcor_call_pair_leave(1, 0);
            EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.state);
            EXPECT_EQ(g_tavgw_pots_line[1].pots_state, c.state);
            continue;
        }
        velcor_call* call = velcor_call_alloc(0);
        ASSERT_EQ(velcor_call_join_locall_call(call, 0), 0);
        velcor_call_leave_local_call(call, 1);
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNECTED) << "line 1 was not in the call";
        velcor_call_leave_local_call(call, 0);
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.state);
        EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_CONNECTED) << "line 1 was in no call";
        tavgw_call_hangup(call);
    }
}

// A player comes from the account of the call's line, plays into the call's
// bridge and leaves it again; a call without line or source plays nothing.
TEST_F(CallRecordsTest, PlayerStartsIntoTheBridgeOnceAndStopsAgain)
{
    velcor_media_playback_init();
    // A null call is refused by both start and stop.
    EXPECT_EQ(velcor_call_start_player(nullptr), -1);
    EXPECT_EQ(velcor_call_stop_player(nullptr), -1);
    nextBridge(9);
    velcor_call* call = velcor_call_alloc(0);
    ASSERT_NE(call, nullptr);
    voiceSetStr(&config_->accounts[0].spare_name, "announcement.raw");
    EXPECT_EQ(velcor_call_start_player(call), -1) << "no line joined";
    call->acc_id = 1;
    EXPECT_EQ(velcor_call_start_player(call), -1) << "line 1 has no source";
    EXPECT_TRUE(commands(20).empty());

    call->acc_id = 0;
    // Code 20 answers 1, so the start fails before any bridge join is sent.
    pfSimMmpSetResult(20, 1);
    EXPECT_EQ(velcor_call_start_player(call), -1) << "the media processor refused";
    EXPECT_EQ(call->player, -1);
    EXPECT_TRUE(commands(6).empty());

    pfSimMmpSetResult(20, 0);
    reply(20, 16, {12});
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_start_player(call), 12);
    EXPECT_EQ(call->player, 12);
    ASSERT_EQ(commands(6).size(), 1u);
    EXPECT_EQ(commands(6)[0].values.at("bridge"), 9u);
    EXPECT_EQ(commands(6)[0].values.at("line"), 12u);
    // A second start while a player runs is refused, and no second code 20 command is sent.
    EXPECT_EQ(velcor_call_start_player(call), -1) << "a second player";
    EXPECT_EQ(commands(20).size(), 1u);

    reply(3, 12, {9}); // the player sits in the call's bridge
    pfSimMmpClearCommands();
    // Stopping sends the player's line out of the bridge with code 5 and closes it with code 16. A
    // second stop returns 0 and sends nothing.
    EXPECT_EQ(velcor_call_stop_player(call), 0);
    EXPECT_EQ(call->player, -1);
    EXPECT_EQ(values(5, "line"), (std::vector<uint32_t>{12}));
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{12}));
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_stop_player(call), 0);
    EXPECT_TRUE(pfSimMmpCommands().empty());
    // Shuts down the playback started by the init at the top of the test.
    velcor_media_playback_shutdown();
}

} // namespace
