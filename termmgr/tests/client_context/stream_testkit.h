/*
 * Gives tests of one media stream a fixture built on the context fixture: termination "rtp/1", a
 * stored stream descriptor with id 1, a media stream record built over it, and a Modify reply for
 * that termination. SetUp builds these in that order and TearDown destroys them in reverse, so the
 * stream record goes before the descriptor it was built on. Helpers parse SDP text into a list,
 * encode a message back to text, and read the reply's streams and error.
 */
#ifndef ZN_MEGACO_TESTS_CLIENT_CONTEXT_STREAM_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_CONTEXT_STREAM_TESTKIT_H

#include <cstring>
#include <string>

#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/tests/client_context/context_testkit.h"
#include "sdp/znsdpencode.h"
#include "sdp/znsdpparse.h"

// One stream of a termination as the termination keeps it: the stored
// descriptor and the stream record over it; and a reply to build into.
class StreamFixture : public ContextFixture {
protected:
    void SetUp() override
    {
        ContextFixture::SetUp();
        term_ = addTerm("rtp/1", {});
        znMegacoStreamDescriptorConstruct(&stored_, 1);
        znMdmMediaStreamConstruct(&stream_, &stored_, &znDefaultAlloc);
        znMegacoTerminationIdConstruct(&id_, "rtp/1");
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_MODIFY, &id_);
        // Reset here and again in TearDown, so a value one test sets cannot reach the next.
        CALLFAXTYPE = 0;
    }

    void TearDown() override
    {
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoTerminationIdDestruct(&id_);
        znMdmMediaStreamDestruct(&stream_);
        znMegacoStreamDescriptorDestruct(&stored_);
        CALLFAXTYPE = 0;
        // Clears any fax offer lookup a test registered, so the next test starts without one.
        znMdmMediaStreamRegisterFaxOfferLookup(nullptr);
        ContextFixture::TearDown();
    }

    static void addSdp(ZnSdpMsgList* list, const char* text)
    {
        uint32_t consumed = 0;
        int32_t status = 0;
        ZnSdpMsg msg;
        // A failed parse returns from this helper only, and the message is not added.
        ASSERT_NE(znSdpMsgConstructParse(&msg, text, &consumed, &status), nullptr) << text;
        znSdpMsgListAddElement(list, &msg);
        znSdpMsgDestruct(&msg);
    }

    static std::string sdpText(ZnSdpMsg* msg)
    {
        char buffer[1024];
        int32_t state = 0;
        znSdpMsgEncodeToBuffer(msg, buffer, sizeof buffer, &state);
        // A nonzero state means the message did not fit into the 1024 bytes or failed to encode.
        EXPECT_EQ(state, 0);
        return buffer;
    }

    ZnMegacoStreamDescriptor* replyStream(uint32_t i = 0)
    {
        ZnMegacoMediaDescriptor* media = znMegacoCommandReplyGetMedia(&reply_);
        // Out of range gives nullptr. For example, with one stream, i = 1 returns nullptr.
        return i < znMegacoMediaDescriptorGetNumStreams(media) ? znMegacoMediaDescriptorGetStream(media, i) : nullptr;
    }

    const ZnMegacoErrorDescriptor* error() { return znMegacoCommandReplyGetError(&reply_); }

    ZnMegacoTerm* term_ = nullptr;
    ZnMegacoStreamDescriptor stored_{};
    ZnMdmMediaStream stream_{};
    ZnMegacoTerminationId id_{};
    ZnMegacoCommandReply reply_{};
};

// The gateway's RTP link of every termination, for the fax offer.
inline int standInRtpLink(ZnMdmTerm*, const char** address, uint16_t* port)
{
    *address = "192.0.2.7";
    *port = 4000;
    return 1;
}

inline void reportLocal(ZnMdmMediaStreamInfo* info, void*)
{
    znMdmMediaStreamInfoSetReportLocalDescr(info);
}

// Uses the same address and port that standInRtpLink reports, so an offer built from that link can
// be compared with this text.
constexpr const char* kFaxOffer = "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 4000 RTP/AVP 8\r\na=ptime:20\r\n";

#endif
