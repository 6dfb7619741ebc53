#include "gateway/tests/rtp/rtp_fixture.h"
#include "platform/pfbytes.h"

#include <cstring>

namespace {

using Texts = std::vector<std::string>;

const std::string kOffer1800 = "v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 18 0\r\n";
const std::string kRemote = "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0\r\n";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(RtpClassTest, LocalOfferIsAnsweredWithTheFirstEnabledPayloadOnTheLocalPort)
{
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    const Texts local{kOffer1800};
    ASSERT_EQ(media(rtp, &local, nullptr), 1);
    const Texts answer = replyLocal();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(has(answer[0], "m=audio 4002 RTP/AVP 18\r\n")) << answer[0];
    EXPECT_FALSE(has(answer[0], " 0\r\n")) << answer[0];
    EXPECT_TRUE(has(answer[0], "c=IN IP4 192.0.2.1\r\n")) << answer[0];
    EXPECT_EQ(g_tavgw_port_code_mode[1], TAVGW_CODE_MODE_G729);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_CONNECTED);

    // What the class wrote reads back through the project's SDP parser.
    ZnSdpMsg parsed;
    uint32_t consumed = 0;
    int32_t status = 0;
    ASSERT_NE(znSdpMsgConstructParse(&parsed, answer[0].c_str(), &consumed, &status), nullptr);
    ASSERT_EQ(znSdpMsgGetNumOfMediaDescr(&parsed), 1u);
    ZnSdpMediaDescr* m = znSdpMsgGetMediaDescr(&parsed, 0);
    EXPECT_EQ(m->port, 4002);
    EXPECT_EQ(znSdpMediaDescrGetNumOfFormats(m), 1u);
    EXPECT_STREQ(znSdpMediaDescrGetFormat(m, 0), "18");
    znSdpMsgDestruct(&parsed);
}

// An offer with nothing the gateway takes is refused and answered nothing.
TEST_F(RtpClassTest, PayloadChoiceFollowsTheOfferAndSkipsUnsupportedMessages)
{
    const struct {
        Texts offers;
        const char* media; // expected m= line of the answer, or null for a refusal
        uint32_t codeMode;
    } cases[] = {
        {{"v=0\r\nm=audio 0 RTP/AVP 0 18\r\n"}, "m=audio 4000 RTP/AVP 0\r\n", TAVGW_CODE_MODE_PCMU},
        {{"v=0\r\nm=audio 0 RTP/AVP 97\r\n", "v=0\r\nm=audio 0 RTP/AVP 8\r\n"}, "m=audio 4000 RTP/AVP 8\r\n",
         TAVGW_CODE_MODE_PCMA},
        {{"v=0\r\nm=audio 0 RTP/SAVP 97 18\r\nm=video 0 RTP/AVP 31\r\n"}, "m=audio 4000 RTP/SAVP 18\r\n",
         TAVGW_CODE_MODE_G729},
        {{"v=0\r\nm=audio 0 RTP/AVP 97\r\n"}, nullptr, 0},
    };
    addPhone("aaln/0");
    for (const auto& c : cases) {
        ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
        g_tavgw_port_code_mode[0] = 9;
        ASSERT_EQ(media(rtp, &c.offers, nullptr), c.media != nullptr ? 1 : 0) << c.offers[0];
        const Texts answer = replyLocal();
        if (c.media == nullptr) {
            EXPECT_TRUE(answer.empty()) << c.offers[0];
            EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply_)),
                         "No codec offered that the gateway takes");
            EXPECT_EQ(g_tavgw_port_code_mode[0], 9u);
        } else {
            ASSERT_EQ(answer.size(), 1u) << c.offers[0];
            EXPECT_TRUE(has(answer[0], c.media)) << answer[0];
            EXPECT_FALSE(has(answer[0], "m=video")) << answer[0];
            EXPECT_TRUE(has(answer[0], "c=IN IP4 192.0.2.1\r\n")) << answer[0];
            EXPECT_EQ(g_tavgw_port_code_mode[0], c.codeMode);
        }
        // The next case starts from a fresh termination and reply.
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
        tavgw_call_hangup_all();
    }
}

TEST_F(RtpClassTest, T38IsRefusedUnlessEnabled)
{
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    const Texts fax{"v=0\r\nc=IN IP4 10.0.0.9\r\nm=image 0 udptl t38\r\n"};
    EXPECT_EQ(media(rtp, &fax, nullptr), 0);
    const ZnMegacoErrorDescriptor* error = znMegacoCommandReplyGetError(&reply_);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(error), 500);

    znMegacoCommandReplyDestruct(&reply_);
    znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
    config_->t38_enable = 1;
    ASSERT_EQ(media(rtp, &fax, nullptr), 1);
    const Texts answer = replyLocal();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(has(answer[0], "m=image 4002 udptl t38\r\n")) << answer[0];
    EXPECT_EQ(g_tavgw_port_code_mode[1], TAVGW_CODE_MODE_T38);
}

TEST_F(RtpClassTest, ConnectionComesFromTheConfiguredMediaAddress)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    const Texts bare{"v=0\r\nm=audio 0 RTP/AVP 0\r\n"};
    ASSERT_EQ(media(rtp, &bare, nullptr), 1);
    EXPECT_TRUE(has(replyLocal().at(0), "c=IN IP4 192.0.2.1\r\n"));

    // A call made once no address is configured answers with loopback; the
    // one made before keeps its own.
    config_->host_media_addr = velcor_config_str{};
    velcor_media_set_local_addresses(config_);
    ZnMegacoTerm* later = addRtp("rtp/1", 1, 3);
    for (ZnMegacoTerm* term : {later, rtp}) {
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
        ASSERT_EQ(media(term, &bare, nullptr), 1);
        EXPECT_TRUE(has(replyLocal().at(0), term == later ? "c=IN IP4 127.0.0.1\r\n" : "c=IN IP4 192.0.2.1\r\n"));
    }
}

TEST_F(RtpClassTest, OfferWithMoreMediaThanTheRecordHoldsIsRefused)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    std::string offer = "v=0\r\n";
    for (int i = 0; i < 17; ++i)
        offer += "m=audio 0 RTP/AVP 0\r\n";
    const Texts local{offer};
    EXPECT_EQ(media(rtp, &local, nullptr), 0);
}

TEST_F(RtpClassTest, RemoteSdpOpensAnIpLineAndJoinsThePhoneLineOfTheContext)
{
    addPhone("AALN/1"); // names compare ignoring case
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    nextIpLine(4);
    const Texts remote{kRemote};
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    EXPECT_STREQ(linkOf(rtp)->remoteAddr, "192.0.2.7");
    EXPECT_EQ(linkOf(rtp)->remotePort, 5004);
    EXPECT_EQ(linkOf(rtp)->hasRemote, 1u);

    const std::vector<uint8_t> ip = commands(19).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(ip.data() + 24), 4002u);
    EXPECT_EQ(std::memcmp(ip.data() + 32, "\xc0\x00\x02\x07", 4), 0);
    EXPECT_EQ(pfLoadU32(ip.data() + 52), 5004u);
    const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
    EXPECT_EQ(pfLoadU32(mode.data()), 2u); // PCMU
    EXPECT_EQ(values(8, "line"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(values(6, "line"), (std::vector<uint32_t>{4, 1})); // IP line, then phone line
    EXPECT_EQ(values(6, "bridge"), (std::vector<uint32_t>{3, 3}));
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->acc_id, 1);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_CONNECTED);
    EXPECT_TRUE(replyLocal().empty()); // no fax call type: nothing to report
}

TEST_F(RtpClassTest, MediaLevelConnectionWinsAndNoPhoneInTheContextJoinsNoLine)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    nextIpLine(5);
    const Texts remote{"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 6000 RTP/AVP 8\r\nc=IN IP4 192.0.2.9\r\n"};
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    EXPECT_STREQ(linkOf(rtp)->remoteAddr, "192.0.2.9");
    EXPECT_TRUE(commands(8).empty());
    EXPECT_EQ(values(6, "line"), (std::vector<uint32_t>{5})); // only the IP line
    EXPECT_EQ(velcor_call_find_by_name("rtp/0")->acc_id, -1);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, 0u);
}

TEST_F(RtpClassTest, RemoteFailuresAreRefused)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    const Texts longAddress{"v=0\r\nc=IN IP4 a-very-long-media-host-name.example.invalid\r\nm=audio 5004 RTP/AVP 0\r\n"};
    EXPECT_EQ(media(rtp, nullptr, &longAddress), 0);
    EXPECT_STREQ(linkOf(rtp)->remoteAddr, "");
    EXPECT_TRUE(commands(19).empty());

    // A termination without a call record cannot build a session.
    ZnMegacoTerm* orphan = addTerm("rtp/9", ZN_MEGACO_TERM_EPHEMERAL, rtpClass_);
    links_.push_back(std::make_unique<ZnRtpLink>());
    RtpLinkTermConstruct(links_.back().get(), 2, "rtp/9");
    znMdmTermSetUserData(&orphan->mdmTerm, links_.back().get());
    const Texts remote{kRemote};
    EXPECT_EQ(media(orphan, nullptr, &remote), 0);
}

// A stream the far end rejects or holds is answered and opens no media; an
// address the media processor cannot send to is refused before anything
// changes, the Local answer and the link included.
TEST_F(RtpClassTest, RemoteWithoutAnAddressToSendToOpensNoMedia)
{
    const struct {
        const char* name;
        const char* sdp;
        int result;
        uint32_t hasRemote; // of the link, after an answered one
    } cases[] = {
        {"port 0", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 0 RTP/AVP 0\r\n", 1, 0},
        {"held", "v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 5004 RTP/AVP 0\r\n", 1, 1},
        {"IPv6", "v=0\r\nc=IN IP6 ::1\r\nm=audio 45010 RTP/AVP 0\r\n", 0, 0},
        {"IPv6 on the media", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0\r\nc=IN IP6 ::1\r\n", 0, 0},
        {"host name", "v=0\r\nc=IN IP4 media.example\r\nm=audio 5004 RTP/AVP 0\r\n", 0, 0},
        {"no connection", "v=0\r\nm=audio 5004 RTP/AVP 0\r\n", 0, 0},
    };
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(linkOf(rtp)->remoteAddr, "before");
        g_tavgw_port_code_mode[1] = 9;
        pfSimMmpClearCommands();
        const Texts local{kOffer1800};
        const Texts remote{c.sdp};
        EXPECT_EQ(media(rtp, &local, &remote), c.result);
        EXPECT_TRUE(commands(19).empty()); // no IP line
        EXPECT_TRUE(commands(6).empty());  // nothing joined
        EXPECT_EQ(velcor_call_find_by_name("rtp/1")->session, nullptr);
        if (c.result == 0) {
            EXPECT_TRUE(pfSimMmpCommands().empty());
            EXPECT_STREQ(linkOf(rtp)->remoteAddr, "before");
            EXPECT_EQ(g_tavgw_port_code_mode[1], 9u);
        } else {
            EXPECT_EQ(linkOf(rtp)->hasRemote, c.hasRemote);
            EXPECT_EQ(replyLocal().size(), 1u);
        }
    }
}

// Mid-call: a Remote the gateway cannot send to leaves the call as it was; a
// rejected stream closes the IP line while the bridge and the phone line
// stay; a usable Remote brings the media back into that bridge.
TEST_F(RtpClassTest, RemoteChangedMidCallNeverSendsWhereNothingListens)
{
    ZnMegacoTerm* rtp = callOnLine1(kRemote);
    ASSERT_NE(rtp, nullptr);
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    ASSERT_NE(call->session, nullptr);

    pfSimMmpClearCommands();
    const Texts ipv6{"v=0\r\nc=IN IP6 ::1\r\nm=audio 45010 RTP/AVP 0\r\n"};
    EXPECT_EQ(media(rtp, nullptr, &ipv6), 0);
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_NE(call->session, nullptr);
    EXPECT_STREQ(linkOf(rtp)->remoteAddr, "192.0.2.7");
    EXPECT_EQ(linkOf(rtp)->remotePort, 5004);

    const Texts rejected{"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 0 RTP/AVP 0\r\n"};
    EXPECT_EQ(media(rtp, nullptr, &rejected), 1);
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{4})); // the IP line closed
    EXPECT_TRUE(commands(19).empty());
    EXPECT_TRUE(commands(4).empty()); // the bridge stays
    for (uint32_t line : values(5, "line"))
        EXPECT_NE(line, 1u) << "the phone line left the bridge";
    EXPECT_EQ(call->session, nullptr);
    EXPECT_EQ(call->acc_id, 1);
    EXPECT_EQ(linkOf(rtp)->hasRemote, 0u);

    pfSimMmpClearCommands();
    nextIpLine(5);
    const Texts remote{kRemote};
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    EXPECT_EQ(commands(19).size(), 1u);
    EXPECT_EQ(values(6, "line").at(0), 5u);
    EXPECT_EQ(values(6, "bridge").at(0), 3u);
    EXPECT_NE(call->session, nullptr);
}

// One call changed by later requests on its stream. A Remote that lists only
// another codec of the offer moves the answer and the IP line together; one
// that lists the answered codec keeps it; a Remote sharing no codec, or a
// Local naming one the Remote lacks, is refused and changes nothing: no
// device command, and the link, the line's code mode, the call's session
// and what the stream keeps stay as they were. A Local naming another codec
// the Remote lists moves the IP line with the answer.
TEST_F(RtpClassTest, ALaterRequestMovesTheAnswerWithTheIpLineOrChangesNothing)
{
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    nextIpLine(4);
    const Texts offer{"v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 0 8\r\n"};
    const Texts pcmu{kRemote};
    ASSERT_EQ(media(rtp, &offer, &pcmu), 1);
    ASSERT_TRUE(has(replyLocal().at(0), "m=audio 4002 RTP/AVP 0\r\n"));
    Stream& kept = *streams_.back();
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    const auto sdp = [](const std::string& formats, int port) {
        return "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio " + std::to_string(port) + " RTP/AVP " + formats + "\r\n";
    };
    const struct {
        const char* name;
        std::vector<std::string> local;  // none given when empty
        std::vector<std::string> remote; // likewise
        int result;
        const char* answer;     // the reply's Local m= line, "" for none
        uint32_t codec;         // the IP line's codec type, 0 for no new IP line
        uint32_t pt;            // its payload number both ways
        uint32_t codeMode;      // the line's afterwards
        const char* storedLocal; // the m= line the stream keeps afterwards
        uint16_t remotePort;    // the link's afterwards
    } steps[] = {
        {"a Remote of another codec of the offer", {}, {sdp("8", 5006)}, 1, "m=audio 4002 RTP/AVP 8\r\n", 1, 8,
         TAVGW_CODE_MODE_PCMA, "m=audio 4002 RTP/AVP 8\r\n", 5006},
        {"a Remote of a codec the unit lacks", {}, {sdp("4", 5008)}, 0, "", 0, 0, TAVGW_CODE_MODE_PCMA,
         "m=audio 4002 RTP/AVP 8\r\n", 5006},
        {"a Local the Remote lacks", {"v=0\r\nm=audio 0 RTP/AVP 0\r\n"}, {}, 0, "", 0, 0, TAVGW_CODE_MODE_PCMA,
         "m=audio 4002 RTP/AVP 8\r\n", 5006},
        {"a Remote listing the answered codec second", {}, {sdp("0 8", 5010)}, 1, "", 1, 8, TAVGW_CODE_MODE_PCMA,
         "m=audio 4002 RTP/AVP 8\r\n", 5010},
        {"a Local of another codec the Remote lists", {"v=0\r\nm=audio 0 RTP/AVP 0\r\n"}, {}, 1,
         "m=audio 4002 RTP/AVP 0\r\n", 2, 0, TAVGW_CODE_MODE_PCMU, "m=audio 4002 RTP/AVP 0\r\n", 5010},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const velcor_media_session* session = call->session;
        pfSimMmpClearCommands();
        nextIpLine(5);
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_MODIFY, &id_);
        ZnMegacoStreamDescriptor requested;
        znMegacoStreamDescriptorConstruct(&requested, 1);
        if (!step.local.empty()) {
            znMegacoStreamDescriptorSetLocalEmpty(&requested);
            addSdp(znMegacoStreamDescriptorGetLocalList(&requested), step.local[0]);
        }
        if (!step.remote.empty()) {
            znMegacoStreamDescriptorSetRemoteEmpty(&requested);
            addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), step.remote[0]);
        }
        EXPECT_EQ(znMdmMediaStreamModify(&rtp->mdmTerm, &kept.stream, &requested, &reply_), step.result);
        znMegacoStreamDescriptorDestruct(&requested);
        const Texts answer = replyLocal();
        EXPECT_EQ(answer.empty() ? "" : answer[0].substr(answer[0].find("m=")), step.answer);
        if (step.result == 0) {
            EXPECT_STREQ(znMegacoErrorDescriptorGetText(znMegacoCommandReplyGetError(&reply_)),
                         "No codec offered that the Remote lists too");
            EXPECT_TRUE(pfSimMmpCommands().empty());
            EXPECT_EQ(call->session, session);
        }
        if (step.codec != 0) {
            ASSERT_EQ(commands(21).size(), 1u);
            const std::vector<uint8_t> mode = commands(21).at(0).blobs.at("record");
            EXPECT_EQ(pfLoadU32(mode.data()), step.codec);
            EXPECT_EQ(mode[4], step.pt);
            EXPECT_EQ(mode[16], step.pt);
        }
        EXPECT_EQ(g_tavgw_port_code_mode[1], step.codeMode);
        ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(&kept.stored), 1u);
        char buffer[512];
        int32_t state = 0;
        znSdpMsgEncodeToBuffer(znMegacoStreamDescriptorGetLocal(&kept.stored, 0), buffer, sizeof buffer, &state);
        EXPECT_TRUE(has(buffer, step.storedLocal)) << buffer;
        ASSERT_EQ(znMegacoStreamDescriptorGetNumRemote(&kept.stored), 1u);
        EXPECT_EQ(znSdpMsgGetMediaDescr(znMegacoStreamDescriptorGetRemote(&kept.stored, 0), 0)->port, step.remotePort);
        EXPECT_EQ(linkOf(rtp)->remotePort, step.remotePort);
    }
}

// A request whose mode the media processor fails to carry out keeps nothing
// of itself: a later Remote is answered from the offer the controller knows
// was taken, not from the refused request's.
TEST_F(RtpClassTest, ARequestWhoseModeTheMediaProcessorRefusesKeepsNothingOfItself)
{
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    nextIpLine(4);
    const Texts offer{"v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 0 8\r\n"};
    const Texts remote{"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0 8\r\n"};
    ASSERT_EQ(media(rtp, &offer, &remote), 1);
    Stream& kept = *streams_.back();
    const auto modify = [&](ZnMegacoStreamMode mode, const char* local, const char* remote) {
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_MODIFY, &id_);
        ZnMegacoStreamDescriptor requested;
        znMegacoStreamDescriptorConstruct(&requested, 1);
        znMegacoStreamDescriptorSetMode(&requested, mode);
        if (local != nullptr) {
            znMegacoStreamDescriptorSetLocalEmpty(&requested);
            addSdp(znMegacoStreamDescriptorGetLocalList(&requested), local);
        }
        if (remote != nullptr) {
            znMegacoStreamDescriptorSetRemoteEmpty(&requested);
            addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), remote);
        }
        const int result = znMdmMediaStreamModify(&rtp->mdmTerm, &kept.stream, &requested, &reply_);
        znMegacoStreamDescriptorDestruct(&requested);
        return result;
    };
    ASSERT_EQ(modify(ZN_MEGACOSTREAMMODE_INACTIVE, nullptr, nullptr), 1);
    // Back to both ways with another offer whose answer is the codec the call
    // runs; the media processor refuses the IP line's return to the bridge.
    pfSimMmpSetResult(6, -1, 1);
    EXPECT_EQ(modify(ZN_MEGACOSTREAMMODE_SENDRECV, "v=0\r\nm=audio 0 RTP/AVP 0 18\r\n", nullptr), 0);
    EXPECT_EQ(modify(ZN_MEGACOSTREAMMODE_SENDRECV, nullptr, "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5006 RTP/AVP 8\r\n"), 1);
    const Texts answer = replyLocal();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(has(answer[0], "m=audio 4002 RTP/AVP 8\r\n")) << answer[0];
}

// A Remote that refuses one stream and offers audio in another: the call's
// media go to the audio, the one description the call's media selection
// takes, whatever stands before it. Only a Remote whose streams are all
// refused opens nothing. Each step follows the one before on the same call.
TEST_F(RtpClassTest, RemoteWithARefusedStreamBesideItsAudioOpensTheAudio)
{
    const struct {
        const char* name;
        const char* sdp;
        uint32_t remotePort; // of the IP line; 0 for none
    } steps[] = {
        {"image refused, then audio", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=image 0 udptl t38\r\nm=audio 5004 RTP/AVP 0\r\n",
         5004},
        {"only refused streams", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=image 0 udptl t38\r\nm=audio 0 RTP/AVP 0\r\n", 0},
        {"video refused, then audio", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=video 0 RTP/AVP 31\r\nm=audio 5006 RTP/AVP 0\r\n",
         5006},
        {"video refused, then audio refused",
         "v=0\r\nc=IN IP4 192.0.2.7\r\nm=video 0 RTP/AVP 31\r\nm=audio 0 RTP/AVP 0\r\n", 0},
        {"audio the gateway cannot reach, then audio",
         "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 45010 RTP/AVP 0\r\nc=IN IP6 ::1\r\nm=audio 5008 RTP/AVP 0\r\n", 5008},
        {"audio, then image refused", "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5010 RTP/AVP 0\r\nm=image 0 udptl t38\r\n",
         5010},
    };
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    velcor_call* call = velcor_call_find_by_name("rtp/1");
    uint32_t ipLine = 4;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        pfSimMmpClearCommands();
        nextIpLine(static_cast<int32_t>(ipLine));
        const Texts remote{step.sdp};
        ASSERT_EQ(media(rtp, nullptr, &remote), 1);
        if (step.remotePort == 0) {
            EXPECT_TRUE(commands(19).empty()); // no IP line
            EXPECT_EQ(call->session, nullptr);
            EXPECT_EQ(linkOf(rtp)->hasRemote, 0u);
            continue;
        }
        // One IP line, sending to the audio's address and port, with the
        // audio's codec, joined to the bridge with the phone line.
        ASSERT_EQ(commands(19).size(), 1u);
        const std::vector<uint8_t> ip = commands(19).at(0).blobs.at("record");
        EXPECT_EQ(std::memcmp(ip.data() + 32, "\xc0\x00\x02\x07", 4), 0);
        EXPECT_EQ(pfLoadU32(ip.data() + 52), step.remotePort);
        EXPECT_EQ(pfLoadU32(commands(21).at(0).blobs.at("record").data()), 2u); // PCMU
        EXPECT_EQ(values(6, "line").at(0), ipLine);
        EXPECT_EQ(values(6, "bridge").at(0), 3u);
        EXPECT_NE(call->session, nullptr);
        EXPECT_EQ(call->acc_id, 1);
        EXPECT_STREQ(linkOf(rtp)->remoteAddr, "192.0.2.7");
        EXPECT_EQ(linkOf(rtp)->remotePort, step.remotePort);
        EXPECT_EQ(linkOf(rtp)->hasRemote, 1u);
        ++ipLine;
    }
}

TEST_F(RtpClassTest, FaxCallTypeAsksForTheLocalReportUnlessBindingIsDisabled)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    znMdmMediaStreamRegisterFaxOfferLookup(znRtpLinkFaxOfferLookup);
    const Texts remote{kRemote};
    CALLFAXTYPE = 1;
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    const Texts answer = replyLocal();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(has(answer[0], "m=audio 4000 RTP/AVP 8\r\n")) << answer[0];
    EXPECT_TRUE(has(answer[0], "c=IN IP4 192.0.2.1\r\n")) << answer[0];

    znMegacoCommandReplyDestruct(&reply_);
    znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
    voiceSetStr(&config_->device_to_bind, "disable");
    CALLFAXTYPE = 1;
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    EXPECT_TRUE(replyLocal().empty());
    znMdmMediaStreamRegisterFaxOfferLookup(nullptr);
}

TEST_F(RtpClassTest, NetworkJitterGoesToTheCallsIpLine)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    nextIpLine(6);
    const Texts remote{kRemote};
    ASSERT_EQ(media(rtp, nullptr, &remote, "80"), 1);
    const std::vector<PfSimMmpCommand> set = commands(23);
    ASSERT_EQ(set.size(), 2u); // the session's own setting, then nt/jit
    EXPECT_EQ(set.at(1).values.at("line"), 6u);
    EXPECT_EQ(pfLoadU32(set.at(1).blobs.at("record").data() + 8), 80u);
}

TEST_F(RtpClassTest, DestroyMediaHangsTheCallUp)
{
    ZnMegacoTerm* rtp = callOnLine1(kRemote);
    ASSERT_NE(rtp, nullptr);
    reply(3, 12, {3}); // both lines sit in the call's bridge
    pfSimMmpClearCommands();
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    EXPECT_EQ(znMdmTermDestroyMedia(&rtp->mdmTerm, &streams_.back()->stream, &error), 1);
    EXPECT_EQ(velcor_call_find_by_name("rtp/1"), nullptr);
    EXPECT_EQ(velcor_call_manager.count, 0u);
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{1, 4})); // the phone line the call opened, the IP line
    EXPECT_EQ(values(4, "bridge"), (std::vector<uint32_t>{3})); // the bridge destroyed
    EXPECT_EQ(values(5, "line"), (std::vector<uint32_t>{1, 4})); // the phone line, then the IP line

    // A stream whose call is gone is released all the same; a termination
    // of another class is no RTP termination and nothing of it is read.
    pfSimMmpClearCommands();
    EXPECT_EQ(znMdmTermDestroyMedia(&rtp->mdmTerm, &streams_.back()->stream, &error), 1);
    ZnMegacoTerm* phone = addPhone("aaln/0");
    EXPECT_EQ(znRtpLinkDestroyMedia(&phone->mdmTerm, nullptr, &error), 0);
    EXPECT_EQ(znRtpLinkOfTerm(&phone->mdmTerm), nullptr);
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

TEST_F(RtpClassTest, StatisticsComeFromTheIpLineAndTheSessionsStart)
{
    ZnMegacoTerm* rtp = addRtp("rtp/0", 0, 3);
    ZnMegacoStatisticsDescriptor stats;
    znMegacoStatisticsDescriptorConstruct(&stats);
    znMdmTermGetStatistics(&rtp->mdmTerm, &stats);
    EXPECT_EQ(znMegacoStatisticsDescriptorIsSet(&stats), 0); // no session yet

    nextIpLine(4);
    const Texts remote{kRemote};
    ASSERT_EQ(media(rtp, nullptr, &remote), 1);
    reply(35, 12, {11, 12, 1300, 4, 7});
    znMdmTermGetStatistics(&rtp->mdmTerm, &stats);
    const struct {
        const char* package;
        const char* item;
        const char* value;
    } expected[] = {{"nt", "os", "1300"}, {"nt", "or", "1300"}, {"rtp", "ps", "11"}, {"rtp", "pr", "12"},
                    {"rtp", "pl", "4"},   {"rtp", "jit", "7"},  {"rtp", "delay", "0"}};
    for (const auto& e : expected) {
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstruct(&name, e.package, e.item);
        EXPECT_STREQ(znMegacoStatisticsDescriptorGet(&stats, &name), e.value) << e.item;
        znMegacoPackageItemDestruct(&name);
    }
    ZnMegacoPackageItem dur;
    znMegacoPackageItemConstruct(&dur, "nt", "dur");
    const long duration = std::strtol(znMegacoStatisticsDescriptorGet(&stats, &dur), nullptr, 10);
    EXPECT_GE(duration, 0);
    EXPECT_LT(duration, 60000);
    znMegacoPackageItemDestruct(&dur);
    EXPECT_EQ(values(35, "line"), (std::vector<uint32_t>{4}));
    znMegacoStatisticsDescriptorDestruct(&stats);
}

TEST_F(RtpClassTest, LinksConnectByMode)
{
    const struct {
        uint32_t mode;
        uint32_t aHolds; // 1 when b is in a's list
        uint32_t bHolds;
    } cases[] = {{2, 1, 1}, {3, 1, 0}, {4, 0, 1}, {1, 0, 0}, {5, 0, 0}};
    for (const auto& c : cases) {
        ZnRtpLink a;
        ZnRtpLink b;
        RtpLinkTermConstruct(&a, 0, "rtp/a");
        RtpLinkTermConstruct(&b, 1, "rtp/b");
        RtpLinkConnect(&a, &b, c.mode);
        EXPECT_EQ(_ZnListZnVoidPtrSize(&a.connectedLinks), c.aHolds) << c.mode;
        EXPECT_EQ(_ZnListZnVoidPtrSize(&b.connectedLinks), c.bHolds) << c.mode;
        RtpLinkDisconnect(&a, &b);
        EXPECT_EQ(_ZnListZnVoidPtrSize(&a.connectedLinks), 0u);
        EXPECT_EQ(_ZnListZnVoidPtrSize(&b.connectedLinks), 0u);
        RtpLinkTermDestruct(&a);
        RtpLinkTermDestruct(&b);
    }
    ZnRtpLink link;
    RtpLinkTermConstruct(&link, 2, "rtp/2");
    EXPECT_EQ(link.localPort, 4004);
    EXPECT_EQ(link.mode, 4u);
    RtpLinkSetMode(&link, 0);
    EXPECT_EQ(link.mode, 4u);
    RtpLinkSetMode(&link, 2);
    EXPECT_EQ(link.mode, 2u);
    EXPECT_EQ(RtpLinkSetRemote(&link, "192.0.2.3", 0), 1);
    EXPECT_EQ(link.hasRemote, 0u);
    RtpLinkTermDestruct(&link);
}

TEST_F(RtpClassTest, PayloadSearchTakesOnlyNumbers)
{
    SdpList sdp({"v=0\r\nm=image 0 udptl t38\r\nm=audio 0 RTP/AVP 18 8\r\n"});
    ASSERT_TRUE(sdp.ok());
    EXPECT_EQ(RtpLinkIsPayloadInSdp(sdp.at(0), 8), 1);
    EXPECT_EQ(RtpLinkIsPayloadInSdp(sdp.at(0), 0), 0); // "t38" is not payload 0
}

} // namespace
