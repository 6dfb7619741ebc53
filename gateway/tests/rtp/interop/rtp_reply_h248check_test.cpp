/*
 * Wraps the Local answers to an audio offer and a fax offer in complete Add transaction replies
 * and hands them to an external H.248 decoder. Each answer sits in a command reply, inside an
 * action reply on context 1, inside transaction 7. Each transaction is encoded in full and in
 * compact form, so four messages go to a single check.
 */
#include "gateway/tests/rtp/rtp_fixture.h"
#include "megaco/tests/encoder_test_support.h"
#include "testing/external_tools.h"

#include <string>
#include <vector>

namespace {

// The Add replies that carry the class's answers to an audio offer and to a
// fax offer, in both token forms, read by the independent decoder.
TEST_F(RtpClassTest, AnswersInsideARepliedAddPassTheIndependentDecoder)
{
    const std::string missing = h248CheckMissing();
    // When the external decoder cannot be run, the returned text says why and the test is skipped.
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Enabled so that the fax offer gets an answer instead of a refusal.
    config_->t38_enable = 1;
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    std::vector<std::string> messages;
    const std::vector<std::string> offers = {
        "v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 18 0\r\n",
        "v=0\r\nm=image 0 udptl t38\r\n",
    };
    for (const std::string& offer : offers) {
        // Each offer starts from a fresh Add reply, so that only its own answer is wrapped.
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
        const std::vector<std::string> local{offer};
        ASSERT_EQ(media(rtp, &local, nullptr), 1) << offer;
        ASSERT_EQ(replyLocal().size(), 1u);

        ZnMegacoContextId contextId;
        znMegacoContextIdConstruct(&contextId, 1);
        ZnMegacoActionReply action;
        znMegacoActionReplyConstruct(&action, &contextId);
        znMegacoActionReplyAddCommandReply(&action, &reply_);
        ZnMegacoTransactionReply transaction;
        znMegacoTransactionReplyConstruct(&transaction, 7);
        znMegacoTransactionReplyAddActionReply(&transaction, &action);
        for (uint32_t compact : {0u, 1u}) {
            const std::string text = encodeReplyMessage(&transaction, compact, "192.0.2.1");
            EXPECT_NE(text.find("4002"), std::string::npos) << text;
            messages.push_back(text);
        }
        znMegacoTransactionReplyDestruct(&transaction);
        znMegacoActionReplyDestruct(&action);
    }
    const H248CheckVerdict verdict = h248Check(messages);
    EXPECT_EQ(verdict.status, 0) << verdict.report;
    // A zero status alone is not enough; the report must also name nothing invalid.
    EXPECT_EQ(verdict.report.find("invalid"), std::string::npos) << verdict.report;
}

} // namespace
