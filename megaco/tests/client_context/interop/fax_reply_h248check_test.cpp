/*
 * Builds the Modify reply that a media stream produces when it offers fax, and wraps it in an
 * action reply and then a transaction reply. The message is encoded once in long form and once in
 * compact form, each time behind a message header. Both texts are handed to the external
 * h248-check tool. Both encodings must carry the expected SDP lines, and the tool must exit with
 * 0, report nothing "invalid" and accept exactly two files.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/tests/client_context/stream_testkit.h"
#include "testing/external_tools.h"

namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

std::string encodeReply(const ZnMegacoTransactionReply* reply, uint32_t compact)
{
    ZnMegacoEntityAddress mId;
    znMegacoEntityAddressConstruct(&mId, "192.0.2.7", "", 2944);
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 2048, &znDefaultAlloc);
    znMegacoMessageHeaderEncode(&mId, 1, &ts, compact);
    znMegacoTransactionReplyEncode(reply, &ts, compact);
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    std::string text(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    znMegacoEntityAddressDestruct(&mId);
    return text;
}

// The Modify reply that carries the fax offer, as the stack sends it in both
// forms, read by the independent decoder.
TEST_F(StreamFixture, FaxOfferReplyPassesTheIndependentDecoder)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    // All of this is in place before znMdmMediaStreamModify runs: the registered lookup, the
    // stored copy of the request, the recorder's media callback and CALLFAXTYPE.
    znMdmMediaStreamRegisterFaxOfferLookup(standInRtpLink);
    ZnMegacoStreamDescriptor requested;
    znMegacoStreamDescriptorConstruct(&requested, 1);
    znMegacoStreamDescriptorSetRemoteEmpty(&requested);
    // The expected reply lines differ from this remote SDP (port 4000 and a=ptime:20, against port
    // 7000 here), so the checks below cannot pass on an echo of the request.
    addSdp(znMegacoStreamDescriptorGetRemoteList(&requested), "v=0\r\nc=IN IP4 10.0.0.3\r\nm=audio 7000 RTP/AVP 8\r\n");
    znMegacoStreamDescriptorCopy(&stored_, &requested);
    recorder_.onMedia = reportLocal;
    CALLFAXTYPE = 1;
    // The call must return 1, and its reply must hold exactly one local descriptor, before
    // anything is encoded.
    ASSERT_EQ(znMdmMediaStreamModify(&term_->mdmTerm, &stream_, &requested, &reply_), 1);
    znMegacoStreamDescriptorDestruct(&requested);
    ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(replyStream()), 1u);

    ZnMegacoContextId contextId;
    znMegacoContextIdConstruct(&contextId, 5);
    ZnMegacoActionReply action;
    znMegacoActionReplyConstruct(&action, &contextId);
    // The command reply goes into context 5, and that action into transaction reply 41.
    znMegacoActionReplyAddCommandReply(&action, &reply_);
    ZnMegacoTransactionReply transaction;
    znMegacoTransactionReplyConstruct(&transaction, 41);
    znMegacoTransactionReplyAddActionReply(&transaction, &action);

    const fs::path dir = fs::temp_directory_path() / ("fax_reply_h248check_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    // 0 and 1 select the long and compact forms; the file names long.txt and compact.txt let the
    // checker's report show which form failed.
    for (uint32_t compact : {0u, 1u}) {
        const std::string text = encodeReply(&transaction, compact);
        EXPECT_NE(text.find("a=ptime:20"), std::string::npos) << text;
        EXPECT_NE(text.find("m=audio 4000 RTP/AVP 8"), std::string::npos) << text;
        const fs::path file = dir / (compact != 0 ? "compact.txt" : "long.txt");
        std::ofstream(file, std::ios::binary) << text;
        files += " " + file.string();
    }
    int status = 0;
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
    size_t ok = 0;
    for (size_t at = report.find("ok "); at != std::string::npos; at = report.find("ok ", at + 1)) {
        ++ok;
    }
    EXPECT_EQ(ok, 2u) << report;
    fs::remove_all(dir);
    // The transaction is destructed before the action it was given.
    znMegacoTransactionReplyDestruct(&transaction);
    znMegacoActionReplyDestruct(&action);
}

} // namespace
