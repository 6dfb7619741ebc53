/*
 * Builds the Modify reply that carries a fax offer. It registers the fax-offer lookup, stores and
 * requests a stream with one Remote, raises the fax flag, and runs Modify with a callback that
 * reports Local, so the reply stream gets one Local. That command reply is wrapped in an action
 * reply for context 5 and a transaction reply with id 41. It is encoded in both text forms, each
 * checked for the ptime line and the audio media line, and both are given to the independent
 * decoder, which must accept the two of them.
 */
#include <string>
#include <vector>

#include "termmgr/tests/client_context/stream_testkit.h"
#include "megaco/tests/encoder_test_support.h"
#include "testing/external_tools.h"

namespace {

// The Modify reply that carries the fax offer, as the stack sends it in both
// forms, read by the independent decoder.
TEST_F(StreamFixture, FaxOfferReplyPassesTheIndependentDecoder)
{
    const std::string missing = h248CheckMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    znMdmMediaStreamRegisterFaxOfferLookup(standInRtpLink);
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    znMegacoStreamDescriptorSetRemoteEmpty(&requested);
    addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    // The stored record starts as a copy of the request, so the stream already has the Remote that
    // Modify is given.
    znMegacoStreamDescriptorCopy(&stored_, &requested);
    recorder_.onMedia = reportLocal;
    CALLFAXTYPE = 1;
    // A return of 1 is success.
    ASSERT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    znMegacoStreamDescriptorDestruct(&requested);
    // Exactly one Local in the reply shows the offer was made.
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(replyStream()), 1u);

    ZnMegacoContextId contextId;
    znMegacoContextIdConstruct(&contextId, 5);
    ZnMegacoActionReply action;
    znMegacoActionReplyConstruct(&action, &contextId);
    znMegacoActionReplyAddCommandReply(&action, &reply_);
    ZnMegacoTransactionReply transaction;
    znMegacoTransactionReplyConstruct(&transaction, 41);
    znMegacoTransactionReplyAddActionReply(&transaction, &action);

    std::vector<std::string> messages;
    // The compact argument takes 0 and then 1, so the same transaction is encoded once in each
    // form.
    for (uint32_t compact : {0u, 1u}) {
        const std::string text = encodeReplyMessage(&transaction, compact, "192.0.2.7");
        EXPECT_NE(text.find("a=ptime:20"), std::string::npos) << text;
        EXPECT_NE(text.find("m=audio 4000 RTP/AVP 8"), std::string::npos) << text;
        messages.push_back(text);
    }
    // Both messages are decoded together, so ok must count 2.
    const H248CheckVerdict verdict = h248Check(messages);
    EXPECT_EQ(verdict.status, 0) << verdict.report;
    EXPECT_EQ(verdict.report.find("invalid"), std::string::npos) << verdict.report;
    EXPECT_EQ(verdict.ok, 2u) << verdict.report;
    znMegacoTransactionReplyDestruct(&transaction);
    znMegacoActionReplyDestruct(&action);
}

} // namespace
