#include "gateway/tests/rtp/rtp_fixture.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "testing/external_tools.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

std::string encodeReply(const ZnMegacoTransactionReply* reply, uint32_t compact)
{
    ZnMegacoEntityAddress mId;
    znMegacoEntityAddressConstruct(&mId, "192.0.2.1", "", 2944);
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 4096, &znDefaultAlloc);
    znMegacoMessageHeaderEncode(&mId, 1, &ts, compact);
    znMegacoTransactionReplyEncode(reply, &ts, compact);
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    std::string text(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    znMegacoEntityAddressDestruct(&mId);
    return text;
}

// The Add replies that carry the class's answers to an audio offer and to a
// fax offer, in both token forms, read by the independent decoder.
TEST_F(RtpClassTest, AnswersInsideARepliedAddPassTheIndependentDecoder)
{
    if (!fs::exists(kChecker))
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    if (!haveProgram("escript"))
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    config_->t38_enable = 1;
    addPhone("aaln/1");
    ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
    const fs::path dir = fs::temp_directory_path() / ("rtp_reply_h248check_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    const std::vector<std::string> offers = {
        "v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 18 0\r\n",
        "v=0\r\nm=image 0 udptl t38\r\n",
    };
    int n = 0;
    for (const std::string& offer : offers) {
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
            const std::string text = encodeReply(&transaction, compact);
            EXPECT_NE(text.find("4002"), std::string::npos) << text;
            const fs::path file = dir / ("reply" + std::to_string(n++) + ".txt");
            std::ofstream(file, std::ios::binary) << text;
            files += " " + file.string();
        }
        znMegacoTransactionReplyDestruct(&transaction);
        znMegacoActionReplyDestruct(&action);
    }
    int status = 0;
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
    fs::remove_all(dir);
}

} // namespace
