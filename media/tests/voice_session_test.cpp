#include "media/tests/sdp_list.h"
#include "media/tests/voice_media_fixture.h"
#include "media/voice/velcor_media_session.h"

#include "platform/pfbytes.h"
#include "sdp/znsdpmedia.h"
#include "sdp/znsdpparse.h"

#include <arpa/inet.h>
#include <memory>

namespace {

std::string audio(const std::string& formats, const std::string& extra = "")
{
    return "v=0\nc=IN IP4 192.0.2.7\nm=audio 5004 RTP/AVP " + formats + "\n" + extra;
}

// Session tests share this fixture. The media-processor simulator, config_ and helpers such as
// reply, commands, codes and clearRecords come from VoiceMediaTest.
class VoiceSessionTest : public VoiceMediaTest {
protected:
    // The host media address is set before velcor_media_set_local_addresses, so the local
    // sockaddrs later read by rtp_index are built from it. local_call -1 makes each session an IP
    // call that opens media-processor lines.
    void SetUp() override
    {
        VoiceMediaTest::SetUp();
        voiceSetStr(&config_.host_media_addr, "192.0.2.1");
        velcor_media_set_local_addresses(&config_);
        info_ = std::make_unique<velcor_media_session_info>();
        *info_ = velcor_media_session_info{};
        info_->config = &config_;
        info_->phone_line = 0;
        info_->local_call = -1;
    }
    // Destroys every session create() returned, before the base teardown, so their close commands
    // still reach the simulator.
    void TearDown() override
    {
        for (velcor_media_session* s : created_)
            velcor_media_session_destroy(s);
        VoiceMediaTest::TearDown();
    }

    // The SDP text lives only for this call. Its result is 0 on success and -1 when no stream can
    // be built.
    int fromSdp(const std::vector<std::string>& texts)
    {
        SdpList list(texts);
        EXPECT_TRUE(list.ok());
        return velcor_media_session_info_from_sdp(info_.get(), list.get());
    }

    // Only sessions that were actually created are recorded. A failed create leaves nothing for
    // TearDown to destroy.
    velcor_media_session* create()
    {
        velcor_media_session* s = velcor_media_session_create(info_.get());
        if (s != nullptr)
            created_.push_back(s);
        return s;
    }

    std::unique_ptr<velcor_media_session_info> info_;
    std::vector<velcor_media_session*> created_;
};

TEST_F(VoiceSessionTest, SessionFromSdpProgramsOneIpLine)
{
    config_.voice[0].silence_compression = 1;
    config_.faxdtmf = 2;
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // Format 101 is the event payload and is skipped for the codec, so PCMU's 0 becomes both tx
    // and rx. maxptime 30 gives the packet time, since no ptime is present.
    ASSERT_EQ(fromSdp({audio("101 0", "a=rtpmap:0 PCMU/8000\na=maxptime:30\n")}), 0);
    const velcor_media_stream_info& st = info_->streams[0];
    EXPECT_EQ(info_->stream_count, 1u);
    EXPECT_EQ(st.media_type, VELCOR_MEDIA_TYPE_AUDIO);
    EXPECT_EQ(st.transport, VELCOR_MEDIA_TRANSPORT_RTP_AVP);
    EXPECT_EQ(st.tx_pt, 0u); // 101 skipped
    EXPECT_EQ(st.rx_pt, 0u);
    EXPECT_EQ(st.ptime, 30u);
    EXPECT_EQ(st.remote.port, 5004u);
    EXPECT_EQ(st.remote.ipv4, inet_addr("192.0.2.7"));
    EXPECT_EQ(std::string(st.codec.encoding_name.ptr, st.codec.encoding_name.len), "PCMU");
    EXPECT_EQ(st.codec.clock_rate, 8000u);
    EXPECT_EQ(st.codec.channels, 1u);

    // The reply to command 19 carries the line id the media processor assigned (4). Every later
    // per-line command and the close use it.
    reply(19, 72, {4});
    info_->rtp_index = 1;
    info_->local = velcor_media_get_local_sockaddr(1);
    velcor_media_session* s = create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(velcor_media_session_get_line_id(s), 4);
    // The expected order: 19 opens the IP line, then 24, 23, 26, 32 and 25, and 21 comes last.
    // Without silence compression, 26 is absent (compare the failure sequences further down).
    EXPECT_EQ(codes(), (std::vector<uint32_t>{19, 24, 23, 26, 32, 25, 21}));

    // In the IP record, offset 24 holds the local RTP port and offset 52 the remote port taken
    // from the SDP m= line.
    const std::vector<uint8_t> ip = commands(19).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(ip.data()), 0u);
    EXPECT_EQ(std::memcmp(ip.data() + 4, "\xc0\x00\x02\x01", 4), 0);
    EXPECT_EQ(pfLoadU32(ip.data() + 24), 4002u);
    EXPECT_EQ(std::memcmp(ip.data() + 32, "\xc0\x00\x02\x07", 4), 0);
    EXPECT_EQ(pfLoadU32(ip.data() + 52), 5004u);
    EXPECT_EQ(pfLoadU32(ip.data() + 56), 3u);
    // port1 and port2 are each one above the RTP ports in the IP record: 4002 becomes 4003 and
    // 5004 becomes 5005.
    const PfSimMmpCommand xr = commands(32).at(0);
    EXPECT_EQ(xr.values.at("line"), 4u);
    EXPECT_EQ(xr.values.at("setting"), 1u);
    EXPECT_EQ(xr.values.at("port1"), 4003u);
    EXPECT_EQ(xr.values.at("port2"), 5005u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(xr.blobs.at("name").data())), "tavrin");
    // No telephone-event rtpmap was offered, so both event payload numbers fall back to 101.
    const PfSimMmpCommand dtmf = commands(25).at(0);
    EXPECT_EQ(dtmf.values.at("mode"), 2u);
    EXPECT_EQ(dtmf.values.at("rx_pt"), 101u);
    EXPECT_EQ(dtmf.values.at("tx_pt"), 101u);
    // In the mode record, offset 0 is the codec type, byte 4 the tx payload number, offset 8 the
    // packet time and byte 16 the rx payload number. Offset 12 repeats the codec type here (2 for
    // PCMU) and in the PCMA check (1).
    const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(mode.data()), 2u); // PCMU
    EXPECT_EQ(mode[4], 0);
    EXPECT_EQ(pfLoadU32(mode.data() + 8), 30u);
    EXPECT_EQ(pfLoadU32(mode.data() + 12), 2u);
    EXPECT_EQ(pfLoadU32(mode.data() + 244), 1u);

    // The start time is stamped when the session is created.
    timeval started{};
    ASSERT_TRUE(velcor_media_session_start_time(s, &started));
    EXPECT_NE(started.tv_sec, 0);
    clearRecords();
    velcor_media_session_destroy(s);
    created_.clear();
    EXPECT_EQ(codes(), (std::vector<uint32_t>{16}));
    EXPECT_EQ(commands(16).at(0).values.at("line"), 4u);
}

// A session listens where its call does, with the call's jitter buffer,
// whatever is in force, port 0 too (a port base of 0, or one that wraps):
// that is the call's, not a port for the session to choose.
TEST_F(VoiceSessionTest, ASessionOpensOnItsCallsAddressAndJitterEvenOnPort0)
{
    // The config asks for a 40 ms minimum delay. The command 23 check below expects the call's own
    // jitter value of 70 instead.
    config_.min_delay_ms = 40;
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    ASSERT_EQ(fromSdp({audio("0")}), 0);
    // Port 0 passes through unchanged, and port1 follows it (0 gives 1, 4010 gives 4011). The
    // session does not replace it with a port of its own.
    for (const uint32_t port : {0u, 4010u}) {
        SCOPED_TRACE(port);
        clearRecords();
        info_->rtp_index = 0;
        ASSERT_EQ(velcor_media_sockaddr_init(&info_->local, "192.0.2.9", 9, port), 1);
        info_->jitter = velcor_media_jitter{1, 70, 150, 0};
        reply(19, 72, {4});
        velcor_media_session* s = create();
        ASSERT_NE(s, nullptr);
        const std::vector<uint8_t> ip = commands(19).at(0).blobs.at("record");
        EXPECT_EQ(std::memcmp(ip.data() + 4, "\xc0\x00\x02\x09", 4), 0) << "the call's address";
        EXPECT_EQ(pfLoadU32(ip.data() + 24), port);
        EXPECT_EQ(commands(32).at(0).values.at("port1"), port + 1);
        // Offset 4 of the jitter record (command 23) carries the 70 from info_->jitter, not a
        // value derived from min_delay_ms.
        EXPECT_EQ(pfLoadU32(commands(23).at(0).blobs.at("record").data() + 4), 70u) << "the call's jitter";
        velcor_media_session_destroy(s);
        created_.clear();
    }
}

TEST_F(VoiceSessionTest, StreamInfoEdgeCases)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // Fax over UDPTL: media type 3, nothing else.
    ASSERT_EQ(fromSdp({"v=0\nc=IN IP4 192.0.2.7\nm=image 6000 udptl t38\n"}), 0);
    // An image description over UDPTL leaves transport at 0 and yields the other media type.
    EXPECT_EQ(info_->streams[0].media_type, VELCOR_MEDIA_TYPE_OTHER);
    EXPECT_EQ(info_->streams[0].transport, 0u);
    // A non-numeric format in RTP/AVP.
    EXPECT_EQ(fromSdp({audio("t38 0")}), -1);
    // Only the event payload.
    EXPECT_EQ(fromSdp({audio("101")}), -1);
    // A payload type the codec table does not know.
    EXPECT_EQ(fromSdp({audio("18")}), -1);
    // No media description.
    EXPECT_EQ(fromSdp({"v=0\nc=IN IP4 192.0.2.7\n"}), -1);
    // Without rtpmap the table's description is taken; direction from the mode.
    ASSERT_EQ(fromSdp({audio("0", "a=recvonly\n")}), 0);
    EXPECT_EQ(info_->streams[0].direction, 2u);
    // Without an rtpmap, encoding_name points at the codec table's own name text, which is why a
    // C-string compare works here.
    EXPECT_STREQ(info_->streams[0].codec.encoding_name.ptr, config_.codecs[0].name.text);
    // With no ptime or maxptime, ptime stays 0. The 20 ms default is applied only when the session
    // is created (see PacketTimeAndEventTypesDefault).
    EXPECT_EQ(info_->streams[0].ptime, 0u);
    // Another protocol: transport 3.
    ASSERT_EQ(fromSdp({"v=0\nc=IN IP4 192.0.2.7\nm=audio 5004 RTP/SAVP 0\n"}), 0);
    // A protocol other than RTP/AVP still builds the stream, with the other transport.
    EXPECT_EQ(info_->streams[0].transport, VELCOR_MEDIA_TRANSPORT_OTHER);
}

// The caller picks the description each stream is built from; none picked
// (or no chooser) takes the first, as a Remote of one stream has it.
TEST_F(VoiceSessionTest, StreamFromTheChosenDescription)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // Description 0 is an image line on port 0 and description 1 is audio on 5004. Each case's
    // expected type and port show which one was taken.
    const std::vector<std::string> texts{"v=0\nc=IN IP4 192.0.2.7\nm=image 0 udptl t38\nm=audio 5004 RTP/AVP 0\n"};
    const struct {
        const char* name;
        velcor_media_sdp_choose choose;
        uint32_t type;
        uint32_t port;
    } cases[] = {
        {"second", [](ZnSdpMsg*) -> int32_t { return 1; }, VELCOR_MEDIA_TYPE_AUDIO, 5004},
        {"none", [](ZnSdpMsg*) -> int32_t { return -1; }, VELCOR_MEDIA_TYPE_OTHER, 0},
        {"no chooser", nullptr, VELCOR_MEDIA_TYPE_OTHER, 0},
    };
    for (const auto& c : cases) {
        SdpList list(texts);
        ASSERT_TRUE(list.ok());
        *info_ = velcor_media_session_info{};
        info_->config = &config_;
        ASSERT_EQ(velcor_media_session_info_from_sdp_choosing(info_.get(), list.get(), c.choose, nullptr), 0) << c.name;
        EXPECT_EQ(info_->stream_count, 1u) << c.name;
        EXPECT_EQ(info_->streams[0].media_type, c.type) << c.name;
        EXPECT_EQ(info_->streams[0].remote.port, c.port) << c.name;
    }
    // A choice past the message's descriptions builds nothing.
    SdpList list(texts);
    // Index 2 is one past the last of the two descriptions, so no stream is built and the result
    // is -1.
    EXPECT_EQ(velcor_media_session_info_from_sdp_choosing(info_.get(), list.get(),
                                                          [](ZnSdpMsg*) -> int32_t { return 2; }, nullptr),
              -1);
}

// The IP line runs one codec: the one the gateway's Local answer names,
// received at the answer's number and sent at the Remote's; events likewise;
// the Remote's packet time as the codec takes it. Without an answer the
// Remote's first codec of the table serves both ways.
TEST_F(VoiceSessionTest, StreamTakesTheAnsweredCodecAtEachSidesNumbers)
{
    // Slot 1 of the codec table holds PCMA at payload number 8. The answered-codec cases need it
    // beside the PCMU entry.
    voiceSetCodec(&config_, 1, "PCMA", 8);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    const char* event96 = "a=rtpmap:96 telephone-event/8000\n";
    const struct {
        const char* name;
        std::string remote;
        const char* answer; // formats and attributes of the answer's m= line; null for none
        int result;
        const char* codec;
        uint32_t tx, rx, txEvent, rxEvent, ptime;
    } cases[] = {
        {"answered first, listed second", audio("8 0"), "0\n", 0, "PCMU", 0, 0, 0, 0, 0},
        {"dynamic numbers by name", audio("98", "a=rtpmap:98 pcma/8000\n"), "97\na=rtpmap:97 PCMA/8000\n", 0,
         "PCMA", 98, 97, 0, 0, 0},
        {"events at each side's number", audio("0 97", "a=rtpmap:97 telephone-event/8000\n"),
         "0 96\na=rtpmap:96 telephone-event/8000\n", 0, "PCMU", 0, 0, 97, 96, 0},
        {"a Remote without the answered codec", audio("0"), "8\n", -1, nullptr, 0, 0, 0, 0, 0},
        {"no answer: the Remote's first codec the table holds", audio("18 0 101"), nullptr, 0, "PCMU", 0, 0, 101,
         101, 0},
        {"ptime", audio("0", "a=ptime:30\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 30},
        {"ptime before maxptime", audio("0", "a=maxptime:60\na=ptime:30\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 30},
        {"maxptime alone", audio("0", "a=maxptime:40\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 40},
        {"ptime between frames", audio("0", "a=ptime:25\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 20},
        {"ptime beyond the most", audio("0", "a=ptime:200\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 60},
        {"ptime under a frame", audio("0", "a=ptime:5\n"), nullptr, 0, "PCMU", 0, 0, 0, 0, 10},
    };
    // Packet-time cases trace to these results: 25 rounds down to 20, 200 is cut to 60 and 5 is
    // raised to 10. ptime wins over maxptime, and maxptime alone serves as the packet time. Codec
    // names match regardless of case ("pcma" finds PCMA).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdpList remote({c.remote});
        // Without an answer, a bare "v=0" message stands in so both lists parse, and answered
        // stays null.
        SdpList answer({c.answer != nullptr ? "v=0\nm=audio 4000 RTP/AVP " + std::string(c.answer) : "v=0\n"});
        ASSERT_TRUE(remote.ok() && answer.ok());
        ZnSdpMediaDescr* answered = c.answer != nullptr ? znSdpMsgGetMediaDescr(answer.at(0), 0) : nullptr;
        *info_ = velcor_media_session_info{};
        info_->config = &config_;
        ASSERT_EQ(velcor_media_session_info_from_sdp_choosing(info_.get(), remote.get(), nullptr, answered), c.result);
        if (c.result != 0)
            continue;
        const velcor_media_stream_info& st = info_->streams[0];
        EXPECT_EQ(std::string(st.codec.encoding_name.ptr, st.codec.encoding_name.len), c.codec);
        EXPECT_EQ(st.tx_pt, c.tx);
        EXPECT_EQ(st.rx_pt, c.rx);
        EXPECT_EQ(st.tx_event_pt, c.txEvent);
        EXPECT_EQ(st.rx_event_pt, c.rxEvent);
        EXPECT_EQ(st.ptime, c.ptime);
    }

    // What the media processor is told: each side's number, both ways.
    SdpList remote({audio("98 97", "a=rtpmap:98 PCMA/8000\na=rtpmap:97 telephone-event/8000\n")});
    SdpList answer({"v=0\nm=audio 4000 RTP/AVP 97 96\na=rtpmap:97 PCMA/8000\n" + std::string(event96)});
    ASSERT_TRUE(remote.ok() && answer.ok());
    *info_ = velcor_media_session_info{};
    info_->config = &config_;
    // The reset left local_call at 0. Setting -1, as SetUp does, makes create program an IP line.
    info_->local_call = -1;
    ASSERT_EQ(velcor_media_session_info_from_sdp_choosing(info_.get(), remote.get(), nullptr,
                                                          znSdpMsgGetMediaDescr(answer.at(0), 0)),
              0);
    reply(19, 72, {4});
    ASSERT_NE(create(), nullptr);
    const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(mode.data()), 1u); // PCMA
    // The tx number (byte 4) is the Remote's 98 and the rx number (byte 16) is the answer's 97.
    // For events, rx comes from the answer (96) and tx from the Remote (97).
    EXPECT_EQ(mode[4], 98);
    EXPECT_EQ(pfLoadU32(mode.data() + 12), 1u);
    EXPECT_EQ(mode[16], 97);
    EXPECT_EQ(commands(25).at(0).values.at("rx_pt"), 96u);
    EXPECT_EQ(commands(25).at(0).values.at("tx_pt"), 97u);
}

TEST_F(VoiceSessionTest, LocalCallHasNoIpLines)
{
    // Any local_call of 0 or more becomes the session's line id. Such a session sends no
    // media-processor commands, as codes() shows.
    info_->local_call = 3;
    velcor_media_session* s = create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(velcor_media_session_get_line_id(s), 3);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(velcor_media_session_get_line_id(nullptr), -1);
}

TEST_F(VoiceSessionTest, PacketTimeAndEventTypesDefault)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    ASSERT_EQ(fromSdp({audio("0")}), 0);
    // With only "0" offered, the session gets a 20 ms packet time and event payload 101, and no
    // command 26 since silence compression is off.
    reply(19, 72, {1});
    velcor_media_session* s = create();
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(mode.data() + 8), 20u);
    EXPECT_EQ(commands(25).at(0).values.at("rx_pt"), 101u);
    EXPECT_TRUE(commands(26).empty()); // silence suppression off for line 0
    timeval started{};
    ASSERT_TRUE(velcor_media_session_start_time(s, &started));
    EXPECT_NE(started.tv_sec, 0);
    // A null session reports no start time.
    EXPECT_FALSE(velcor_media_session_start_time(nullptr, &started));
}

// A far end that asks for no packet time gets each codec's own: G.723.1's
// one frame of 30 ms, 20 ms for the others; one it asks for still wins.
TEST_F(VoiceSessionTest, ACodecRunsAtItsOwnPacketTimeWhenTheFarEndAsksForNone)
{
    // G723-1 defaults to 30 ms and the other codecs to 20 ms, unless the far end names a ptime, as
    // 60 does in the last case.
    voiceSetCodec(&config_, 1, "G723-1", 4, 6300);
    voiceSetCodec(&config_, 2, "G729", 18);
    voiceSetCodec(&config_, 3, "iLBC", 97);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    const struct {
        std::string remote;
        uint32_t ptime;
    } cases[] = {
        {audio("4", "a=rtpmap:4 G723-1/8000\n"), 30}, {audio("0"), 20},
        {audio("18", "a=rtpmap:18 G729/8000\n"), 20}, {audio("97", "a=rtpmap:97 iLBC/8000\n"), 20},
        {audio("4", "a=rtpmap:4 G723-1/8000\na=ptime:60\n"), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        clearRecords();
        *info_ = velcor_media_session_info{};
        info_->config = &config_;
        info_->phone_line = 0;
        info_->local_call = -1;
        ASSERT_EQ(fromSdp({c.remote}), 0);
        reply(19, 72, {1});
        velcor_media_session* s = create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(pfLoadU32(commands(21).at(0).blobs.at("record").data() + 8), c.ptime);
        velcor_media_session_destroy(s);
        // The session is destroyed here, so it is popped before TearDown runs.
        created_.pop_back();
    }
}

TEST_F(VoiceSessionTest, RedundancyParameters)
{
    // PCMU with a RED entry: RED at 0 (pt 97, use primary), PCMU at 1.
    voiceSetCodec(&config_, 0, "PCMU", 0, 0, 2, 97);
    config_.codecs[0].rfc2198_use_primary_pt = 1;
    config_.voice[0].rfc2833 = 1;
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);

    // A primary with redundancy: tx 255, rx the step's pt (use primary), depth 1.
    ASSERT_EQ(fromSdp({audio("0")}), 0);
    // A primary whose table entry carries redundancy gets a redundancy record. Command 52 sets tx
    // to 255 and rx to PCMU's own number 0.
    reply(19, 72, {2});
    ASSERT_NE(create(), nullptr);
    std::vector<uint8_t> red = commands(52).at(0).blobs.at("record");
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(pfLoadU32(red.data() + 4), 1u);
    EXPECT_EQ(red[8], 1);

    // A RED entry: its payload types from the stream's RFC 2198 fields.
    clearRecords();
    // With RED as the offered format, the RFC 2198 stream fields set below feed the redundancy
    // record: tx 97, rx 98 and depth 2. The mode record still carries the primary's codec type.
    ASSERT_EQ(fromSdp({audio("97", "a=rtpmap:97 RED/8000\n")}), 0);
    info_->streams[0].rfc2198_tx_pt = 97;
    info_->streams[0].rfc2198_rx_pt = 98;
    info_->streams[0].rfc2198_tx_depth = 2;
    reply(19, 72, {3});
    ASSERT_NE(create(), nullptr);
    red = commands(52).at(0).blobs.at("record");
    EXPECT_EQ(red[0], 97);
    EXPECT_EQ(red[1], 98);
    EXPECT_EQ(pfLoadU32(red.data() + 4), 2u);
    const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(mode.data()), 2u); // the primary's codec type
    EXPECT_EQ(mode[4], 97);
    EXPECT_EQ(mode[16], 98);
}

TEST_F(VoiceSessionTest, FailuresFreeTheSessionAndCloseItsLines)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    ASSERT_EQ(fromSdp({audio("0")}), 0);
    struct Case {
        uint32_t code;
        std::vector<uint32_t> sent;
    };
    const Case cases[] = {{19, {19}},
                          {32, {19, 24, 23, 32, 16}},
                          {25, {19, 24, 23, 32, 25, 16}},
                          {21, {19, 24, 23, 32, 25, 21, 16}}};
    // The line-id reply to 19 is set once for all the cases.
    reply(19, 72, {5});
    for (const Case& c : cases) {
        clearRecords();
        pfSimMmpSetResult(c.code, -3);
        EXPECT_EQ(create(), nullptr) << c.code;
        EXPECT_EQ(codes(), c.sent) << c.code;
        // The result is restored to 0 so the next case fails only at its own command.
        pfSimMmpSetResult(c.code, 0);
    }
    // A failed binding is only logged.
    clearRecords();
    voiceSetStr(&config_.device_to_bind, "eth0");
    // The bind command (54) is sent because device_to_bind is set. Its non-zero result does not
    // stop creation.
    pfSimMmpSetResult(54, 2);
    EXPECT_NE(create(), nullptr);
    EXPECT_EQ(commands(54).size(), 1u);
    // A stream whose codec the table does not hold by name.
    clearRecords();
    // The name lookup fails before any command is sent, so codes() stays empty.
    info_->streams[0].codec.encoding_name = velcor_media_str_view("G729");
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(codes().empty());
    // More streams than a session has lines for.
    info_->stream_count = VELCOR_MEDIA_SESSION_LINES + 1;
    EXPECT_EQ(create(), nullptr);
}

TEST_F(VoiceSessionTest, TableOfThirtyTwo)
{
    // A local call sends no commands, so only the table's capacity limits creation. Destroying one
    // session frees a slot for the next create.
    info_->local_call = 1;
    for (int i = 0; i < VELCOR_MEDIA_SESSIONS; ++i)
        ASSERT_NE(create(), nullptr);
    EXPECT_EQ(create(), nullptr);
    velcor_media_session_destroy(created_.back());
    created_.pop_back();
    EXPECT_NE(create(), nullptr);
}

TEST(VoiceSdpLookup, AttributeByNameAndLeadingNumber)
{
    const std::string text = "v=0\nm=audio 1 RTP/AVP 0\na=fmtp:18 annexb=no\na=fmtp:0 x\na=maxptime:40\n";
    ZnSdpMsg msg;
    uint32_t consumed = 0;
    int32_t status = 0;
    ASSERT_NE(znSdpMsgConstructParse(&msg, text.c_str(), &consumed, &status), nullptr);
    ZnSdpMediaDescr* m = znSdpMsgGetMediaDescr(&msg, 0);
    ZnSdpAttribute* first = velcor_media_sdp_find_attribute(m, "fmtp", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(znSdpStringGetText(&first->value), "18 annexb=no");
    EXPECT_EQ(velcor_media_sdp_find_attribute(m, "fmtp", "0"), first);
    ZnSdpAttribute* by18 = velcor_media_sdp_find_attribute(m, "fmtp", "18");
    EXPECT_EQ(by18, first);
    // A number that no fmtp attribute carries finds nothing, and an attribute name that is absent
    // returns null.
    EXPECT_EQ(velcor_media_sdp_find_attribute(m, "fmtp", "8"), nullptr);
    EXPECT_EQ(velcor_media_sdp_find_attribute(m, "ptime", nullptr), nullptr);
    EXPECT_EQ(velcor_media_stream_type_from_sdp(znSdpKwVideo), VELCOR_MEDIA_TYPE_VIDEO);
    EXPECT_EQ(velcor_media_stream_type_from_sdp(znSdpKwData), VELCOR_MEDIA_TYPE_DATA);
    // Image maps to the other media type, as with the UDPTL stream above.
    EXPECT_EQ(velcor_media_stream_type_from_sdp(znSdpKwImage), VELCOR_MEDIA_TYPE_OTHER);
    znSdpMsgDestruct(&msg);
}

} // namespace
