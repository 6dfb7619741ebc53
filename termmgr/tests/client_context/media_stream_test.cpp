/*
 * Tests the media-stream calls create, modify and release through the recording class callbacks
 * that the fixture installs. A parameterized suite checks the error descriptor and call record a
 * failed call leaves. The other tests check what the callback is handed, what the stored stream
 * record keeps after accepted and refused modifies, and when the reply carries Local, Remote or
 * changed parameters. They also check that the fax offer is made once per setting of the flag, and
 * that a new stream the class refuses is dropped from its termination.
 */
#include <string>
#include <vector>

#include "termmgr/tests/client_context/stream_testkit.h"

namespace {

using Calls = std::vector<std::string>;

// Selects which of the three stream calls a failure case makes.
enum class Op { Create, Modify, Release };

// One failing call: the error the callback writes, the error the reply must carry, and the single
// call the recorder must have seen.
struct FailureCase {
    const char* name;
    Op op;
    uint32_t code; // what the callback writes (0: nothing)
    // An empty text means the callback writes none, so the call's default text must appear.
    const char* text;
    int32_t wantCode;
    const char* wantText;
    const char* wantCall;
};

class StreamFailures : public StreamFixture, public ::testing::WithParamInterface<FailureCase> {};

// mediaResult 0 makes the class callback fail. The stream call itself still returns 0, and its
// error descriptor takes the callback's code and text where given, falling back to 500 and the
// call's own text otherwise.
TEST_P(StreamFailures, ReplyCarriesTheDefaultOrTheCallbacksError)
{
    const FailureCase& c = GetParam();
    recorder_.mediaResult = 0;
    recorder_.errorCode = c.code;
    recorder_.errorText = c.text;
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    int result = -1;
    switch (c.op) {
    case Op::Create:
        result = znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_);
        break;
    case Op::Modify:
        result = znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_);
        break;
    case Op::Release:
        result = znMdmMediaStreamRelease(&stream_, &term_->mdmTerm, &reply_);
        break;
    }
    znMegacoStreamDescriptorDestruct(&requested);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(recorder_.take(), Calls{c.wantCall});
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(error()), c.wantCode);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(error()), c.wantText);
    EXPECT_EQ(replyStream(), nullptr) << "a failed stream has no reply part";
}

// Code and text fall back independently. In ReleaseOwnCodeOnly the callback writes 501 and no
// text, so the reply has 501 with "Error releasing stream". ModifyOwnTextOnly is the reverse: 500
// with "Codec refused".
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFailures,
    ::testing::Values(
        FailureCase{"CreateDefault", Op::Create, 0, "", 500, "Error creating Stream", "create rtp/1/1"},
        FailureCase{"ModifyDefault", Op::Modify, 0, "", 500, "Error modifying Stream", "modify rtp/1/1"},
        FailureCase{"ReleaseDefault", Op::Release, 0, "", 500, "Error releasing stream", "destroy rtp/1/1"},
        FailureCase{"CreateOwnCodeAndText", Op::Create, 510, "No DSP", 510, "No DSP", "create rtp/1/1"},
        FailureCase{"ModifyOwnTextOnly", Op::Modify, 0, "Codec refused", 500, "Codec refused", "modify rtp/1/1"},
        FailureCase{"ReleaseOwnCodeOnly", Op::Release, 501, "", 501, "Error releasing stream", "destroy rtp/1/1"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Create and modify report 1 on success. Release instead returns the class's own result, here 7.
// No error is set, and the first reply part carries stream id 1 with neither Local nor Remote,
// since the callback asked for neither.
TEST_F(StreamFixture, SuccessfulCallsAnswerWithTheStreamId)
{
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    EXPECT_EQ(znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    EXPECT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    recorder_.mediaResult = 7;
    EXPECT_EQ(znMdmMediaStreamRelease(&stream_, &term_->mdmTerm, &reply_), 7) << "the destroy result goes back";
    EXPECT_EQ(recorder_.take(), (Calls{"create rtp/1/1", "modify rtp/1/1", "destroy rtp/1/1"}));
    EXPECT_FALSE(znMegacoErrorDescriptorIsSet(error()));
    // A second reply part exists, since each successful call appended one.
    ASSERT_NE(replyStream(1), nullptr);
    EXPECT_EQ(znMegacoStreamDescriptorGetId(replyStream(0)), 1u);
    EXPECT_FALSE(znMegacoStreamDescriptorIsLocalSet(replyStream(0)));
    EXPECT_FALSE(znMegacoStreamDescriptorIsRemoteSet(replyStream(0)));
    znMegacoStreamDescriptorDestruct(&requested);
}

// The defaults (loopback mode, reserve 9) differ from what the tests expect, so a callback that
// never ran, or never wrote a field, fails the checks.
struct SeenRequest {
    bool localGiven = false;
    bool remoteGiven = false;
    uint32_t remoteCount = 0;
    ZnMdmStreamMode mode = ZN_MDMSTREAMMODE_LOOPBACK;
    uint32_t reserveValue = 9;
};

void seeRequest(ZnMdmMediaStreamInfo* info, void* datum)
{
    auto* seen = static_cast<SeenRequest*>(datum);
    seen->localGiven = znMdmMediaStreamInfoGetLocalDescr(info) != nullptr;
    seen->remoteGiven = znMdmMediaStreamInfoGetRemoteDescr(info) != nullptr;
    // The Remote is counted only when a list was passed.
    seen->remoteCount = seen->remoteGiven ? znSdpMsgListGetSize(znMdmMediaStreamInfoGetRemoteDescr(info)) : 0;
    seen->mode = znMdmMediaStreamInfoGetMode(info);
    seen->reserveValue = znMdmMediaStreamInfoGetReserveValue(info);
}

// The stored stream has Local, Remote, sendrecv mode and reserve 1, while the request gives only a
// new Remote. The callback sees no Local, the one new Remote and the old mode, with reserve 0.
// Afterwards the record keeps its Local and mode, with the Remote replaced.
TEST_F(StreamFixture, ModifyWithOnlyRemoteKeepsLocalAndTheMode)
{
    addSdp(znMegacoStreamDescriptorGetLocalList(&stored_), "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\n");
    // The set flags are written by hand next to the lists they describe.
    stored_.localSet = 1;
    addSdp(znMegacoStreamDescriptorGetRemoteList(&stored_), "v=0\r\nc=IN IP4 10.0.0.2\r\nm=audio 6000 RTP/AVP 0\r\n");
    stored_.remoteSet = 1;
    znMegacoStreamDescriptorSetMode(&stored_, ZN_MEGACOSTREAMMODE_SENDRECV);
    znMegacoStreamDescriptorSetReserveValue(&stored_, 1);

    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    // Marks the Remote as given before filling it; the request carries no Local and no mode.
    znMegacoStreamDescriptorSetRemoteEmpty(&requested);
    addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    SeenRequest seen;
    recorder_.onMedia = seeRequest;
    recorder_.onMediaDatum = &seen;
    ASSERT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    znMegacoStreamDescriptorDestruct(&requested);

    EXPECT_FALSE(seen.localGiven) << "the request gave no Local";
    EXPECT_TRUE(seen.remoteGiven);
    EXPECT_EQ(seen.remoteCount, 1u);
    EXPECT_EQ(seen.mode, ZN_MDMSTREAMMODE_SENDRECV) << "the stream goes on in the mode it had";
    EXPECT_EQ(seen.reserveValue, 0u);
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(&stored_), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetLocal(&stored_, 0)),
              "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\n");
    ASSERT_EQ(znMegacoStreamDescriptorGetNumRemote(&stored_), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetRemote(&stored_, 0)),
              "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    EXPECT_EQ(znMegacoStreamDescriptorGetMode(&stored_), static_cast<uint32_t>(ZN_MEGACOSTREAMMODE_SENDRECV));
}

// A class that edits what the stream keeps (as the RTP class trims the
// Remote to the description it takes) and then refuses: the stream keeps
// what it had before the request, which an audit answers.
void trimRemote(ZnMdmMediaStreamInfo* info, void*)
{
    // Drops the first Remote entry from the list the class was handed. If the refused request's
    // edits stuck, the stored Remote would then differ from what the first request left.
    znSdpMsgListRemoveElement(znMdmMediaStreamInfoGetRemoteDescr(info), 0);
}

// The first request is accepted and sets Local, Remote and sendrecv mode. The second gives another
// Local, two Remotes and inactive mode, and the class trims the Remote and then refuses.
// Afterwards the error is 500, and the record holds exactly the first request's Local, single
// Remote and mode.
TEST_F(StreamFixture, ARefusedModifyLeavesTheStoredStreamAsItWas)
{
    const char* local = "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\n";
    const char* remote = "v=0\r\nc=IN IP4 10.0.0.2\r\nm=audio 6000 RTP/AVP 0\r\n";
    // The call as an accepted Modify leaves it; then one the class refuses.
    const struct {
        std::vector<const char*> local;
        std::vector<const char*> remote;
        ZnMegacoStreamMode mode;
        int result;
    } requests[] = {
        {{local}, {remote}, ZN_MEGACOSTREAMMODE_SENDRECV, 1},
        {{"v=0\r\nc=IN IP4 $\r\nm=audio $ RTP/AVP 8\r\n"},
         {"v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 97\r\n",
          "v=0\r\nc=IN IP4 10.0.0.4\r\nm=audio 7002 RTP/AVP 8\r\n"},
         ZN_MEGACOSTREAMMODE_INACTIVE,
         0},
    };
    for (const auto& r : requests) {
        ZnMegacoStreamDescriptor requested;
        znMegacoStreamDescriptorConstruct(&requested, 1);
        znMegacoStreamDescriptorSetLocalEmpty(&requested);
        for (const char* text : r.local) {
            addSdp(znMegacoStreamDescriptorGetLocalList(&requested), text);
        }
        znMegacoStreamDescriptorSetRemoteEmpty(&requested);
        for (const char* text : r.remote) {
            addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), text);
        }
        znMegacoStreamDescriptorSetMode(&requested, r.mode);
        // The trim runs only on the request that is refused.
        recorder_.onMedia = r.result == 0 ? trimRemote : nullptr;
        recorder_.mediaResult = r.result;
        EXPECT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), r.result);
        znMegacoStreamDescriptorDestruct(&requested);
    }

    EXPECT_EQ(znMegacoErrorDescriptorGetCode(error()), 500);
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(&stored_), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetLocal(&stored_, 0)), local);
    ASSERT_EQ(znMegacoStreamDescriptorGetNumRemote(&stored_), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetRemote(&stored_, 0)), remote);
    EXPECT_EQ(znMegacoStreamDescriptorGetMode(&stored_), ZN_MEGACOSTREAMMODE_SENDRECV);
    // Besides the contents, the stream must still refer to the same record object.
    EXPECT_EQ(stream_.descriptor, &stored_) << "the stream still points at the record it keeps";
}

// Replaces whatever Local the class was given with one concrete description, and asks for Local to
// be reported in the reply.
void fillLocal(ZnMdmMediaStreamInfo* info, void*)
{
    ZnSdpMsgList* local = znMdmMediaStreamInfoGetLocalDescr(info);
    znSdpMsgListClear(local);
    uint32_t consumed = 0;
    int32_t status = 0;
    ZnSdpMsg msg;
    znSdpMsgConstructParse(&msg, "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 4002 RTP/AVP 18\r\n", &consumed, &status);
    znSdpMsgListAddElement(local, &msg);
    znSdpMsgDestruct(&msg);
    znMdmMediaStreamInfoSetReportLocalDescr(info);
}

// The request's Local holds $ placeholders with payloads 18 and 0. The reply must echo the one
// concrete description the callback wrote, and the fax flag set beforehand must still read 1
// afterwards.
TEST_F(StreamFixture, LocalFilledByTheCallbackIsEchoed)
{
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    znMegacoStreamDescriptorSetLocalEmpty(&requested);
    addSdp(znMegacoStreamDescriptorGetLocalList(&requested), "v=0\r\nc=IN IP4 $\r\nm=audio $ RTP/AVP 18 0\r\n");
    znMegacoStreamDescriptorCopy(&stored_, &requested);
    recorder_.onMedia = fillLocal;
    CALLFAXTYPE = 1;
    ASSERT_EQ(znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    znMegacoStreamDescriptorDestruct(&requested);
    ASSERT_NE(replyStream(), nullptr);
    EXPECT_TRUE(znMegacoStreamDescriptorIsLocalSet(replyStream()));
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(replyStream()), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetLocal(replyStream(), 0)),
              "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 4002 RTP/AVP 18\r\n");
    EXPECT_EQ(CALLFAXTYPE.load(), 1u) << "a Local of the application's own leaves the fax flag alone";
}

// The first call is a Create with the flag clear; the callback asks to report Local but supplies
// none, so the reply has no Local. With the flag set, Modify answers with kFaxOffer and clears the
// flag to 0.
TEST_F(StreamFixture, ReportWithoutLocalGivesNoLocalUnlessFaxIsSignalled)
{
    znMdmMediaStreamRegisterFaxOfferLookup(standInRtpLink);
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    recorder_.onMedia = reportLocal;
    ASSERT_EQ(znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    EXPECT_FALSE(znMegacoStreamDescriptorIsLocalSet(replyStream(0)));

    CALLFAXTYPE = 1;
    ASSERT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    ASSERT_TRUE(znMegacoStreamDescriptorIsLocalSet(replyStream(1)));
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(replyStream(1)), 1u);
    const std::string offer = sdpText(znMegacoStreamDescriptorGetLocal(replyStream(1), 0));
    EXPECT_EQ(offer, kFaxOffer);
    EXPECT_EQ(CALLFAXTYPE.load(), 0u);

    // The project's SDP parser reads the offer back to the same description.
    uint32_t consumed = 0;
    int32_t status = 0;
    ZnSdpMsg parsed;
    ASSERT_NE(znSdpMsgConstructParse(&parsed, offer.c_str(), &consumed, &status), nullptr);
    EXPECT_EQ(znSdpMsgEqual(&parsed, znMegacoStreamDescriptorGetLocal(replyStream(1), 0)), 1);
    // The first payload of the offer's first media description is 8.
    ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(&parsed, 0);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(znSdpMediaDescrGetPayload(media, 0), 8);
    znSdpMsgDestruct(&parsed);

    // Offered once per setting of the flag.
    ASSERT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    // The flag was cleared by the previous call, so this Modify answers with no Local.
    EXPECT_FALSE(znMegacoStreamDescriptorIsLocalSet(replyStream(2)));
    znMegacoStreamDescriptorDestruct(&requested);
}

// This test registers no fax-offer lookup, so with the flag set and Local requested the reply
// still has no Local.
TEST_F(StreamFixture, FaxOfferNeedsTheRtpLink)
{
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    recorder_.onMedia = reportLocal;
    CALLFAXTYPE = 1;
    ASSERT_EQ(znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    EXPECT_FALSE(znMegacoStreamDescriptorIsLocalSet(replyStream(0))) << "no offer without an address";
    znMegacoStreamDescriptorDestruct(&requested);
}

void reportRemoteAndParameters(ZnMdmMediaStreamInfo* info, void*)
{
    // Asks for both Remote and the parameters in the reply, and changes jit to 60. On failure, the
    // ASSERT inside this void callback returns from the callback alone.
    info->replyFlags |= ZN_MDMSTREAMINFO_REPORT_REMOTE | ZN_MDMSTREAMINFO_REPORT_PARAMETERS;
    ZnMegacoParameterList* parameters = znMdmMediaStreamInfoGetParameters(info);
    ASSERT_NE(parameters, nullptr);
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstruct(&value, "60");
    znMegacoParameterListSetByName(parameters, "jit", &value);
    znMegacoParameterValueDestruct(&value);
}

// The request sets jit and gain to 40 and gives one Remote. The reply must hold that Remote and
// only jit, now 60, because gain was not changed by the callback.
TEST_F(StreamFixture, RemoteAndChangedParametersAreAnsweredWhenAsked)
{
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "", "jit");
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstruct(&value, "40");
    znMegacoStreamDescriptorSetLocalControlParameter(&requested, &name, &value);
    znMegacoPackageItemDestruct(&name);
    znMegacoPackageItemConstruct(&name, "", "gain");
    znMegacoStreamDescriptorSetLocalControlParameter(&requested, &name, &value);
    znMegacoParameterValueDestruct(&value);
    znMegacoPackageItemDestruct(&name);
    znMegacoStreamDescriptorSetRemoteEmpty(&requested);
    addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    znMegacoStreamDescriptorCopy(&stored_, &requested);
    recorder_.onMedia = reportRemoteAndParameters;
    ASSERT_EQ(znMdmMediaStreamCreate(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    znMegacoStreamDescriptorDestruct(&requested);

    ZnMegacoStreamDescriptor* answer = replyStream();
    ASSERT_NE(answer, nullptr);
    ASSERT_EQ(znMegacoStreamDescriptorGetNumRemote(answer), 1u);
    EXPECT_EQ(sdpText(znMegacoStreamDescriptorGetRemote(answer, 0)),
              "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    const ZnMegacoParameterList* answered = znMegacoStreamDescriptorGetLocalControlParameters(answer);
    ASSERT_EQ(znMegacoParameterListGetSize(answered), 1u) << "only the value the application changed";
    ZnMegacoParameterValue* jit = znMegacoParameterListGetByName(answered, "jit");
    ASSERT_NE(jit, nullptr);
    EXPECT_STREQ(znMegacoParameterValueGetValue(jit), "60");
}

// With no parameters and no Local in the request, the info gives null for both and no reply flags.
// Once the request carries a parameter and an empty Local, the info hands out the stored record's
// own lists, not the request's.
TEST_F(StreamFixture, RequestCarriesParametersOnlyWhenAskedFor)
{
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    ZnMdmMediaStreamInfo info;
    znMdmMediaStreamInfoBuild(&info, &stored_, &requested);
    EXPECT_EQ(znMdmMediaStreamInfoGetParameters(&info), nullptr);
    EXPECT_EQ(znMdmMediaStreamInfoGetLocalDescr(&info), nullptr);
    EXPECT_EQ(info.replyFlags, 0u);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "nt", "jit");
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstruct(&value, "40");
    znMegacoStreamDescriptorSetLocalControlParameter(&requested, &name, &value);
    znMegacoStreamDescriptorSetLocalEmpty(&requested);
    // The same info is built a second time, over the first build's values.
    znMdmMediaStreamInfoBuild(&info, &stored_, &requested);
    EXPECT_EQ(znMdmMediaStreamInfoGetParameters(&info), znMegacoStreamDescriptorGetLocalControlParameters(&stored_));
    EXPECT_EQ(znMdmMediaStreamInfoGetLocalDescr(&info), znMegacoStreamDescriptorGetLocalList(&stored_));
    znMegacoParameterValueDestruct(&value);
    znMegacoPackageItemDestruct(&name);
    znMegacoStreamDescriptorDestruct(&requested);
}

// A new stream the class refuses is not kept: the termination's streams and
// what an audit answers stay as they were, and the class, which made
// nothing, is not asked to destroy it.
TEST_F(ContextFixture, ANewStreamTheClassRefusesIsNotKept)
{
    ZnMegacoTerm* term = addTerm("rtp/1", {1});
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    ZnMegacoStreamDescriptor second;
    znMegacoStreamDescriptorConstruct(&second, 2);
    znMegacoStreamDescriptorSetMode(&second, ZN_MEGACOSTREAMMODE_LOOPBACK);
    znMegacoMediaDescriptorAddStream(&media, &second);
    znMegacoStreamDescriptorDestruct(&second);
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstruct(&id, "rtp/1");
    ZnMegacoCommandReply reply;
    znMegacoCommandReplyConstruct(&reply, ZN_MEGACOCOMMANDTYPE_MODIFY, &id);
    recorder_.mediaResult = 0;
    znMegacoTermProcessMedia(term, &media, &reply);
    EXPECT_FALSE(znMegacoTermReplyIsOk(&reply));
    znMegacoCommandReplyDestruct(&reply);
    znMegacoTerminationIdDestruct(&id);
    znMegacoMediaDescriptorDestruct(&media);
    EXPECT_EQ(recorder_.take(), (std::vector<std::string>{"create rtp/1/2"}));
    EXPECT_EQ(znMegacoTermGetStream(term, 2), nullptr);
    ASSERT_EQ(term->mediaStreams.size, 1u);
    ASSERT_EQ(znMegacoMediaDescriptorGetNumStreams(&term->media), 1u);
    // The surviving stream still refers to the first stream entry of the termination's media
    // descriptor.
    EXPECT_EQ(term->mediaStreams.data[0].descriptor, znMegacoMediaDescriptorGetStream(&term->media, 0));
    EXPECT_EQ(znMegacoStreamDescriptorGetId(term->mediaStreams.data[0].descriptor), 1u);
}

} // namespace
