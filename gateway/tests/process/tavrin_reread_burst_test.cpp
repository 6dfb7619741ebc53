// tavrin as a process under a burst of RECONFIG and WAN change indications:
// the endpoint answers throughout, each request once the indications before
// it are carried out, the burst costs a few rereads, not one each, and the
// file as it is at the end is the one in force.

#include "gateway/tests/process/tavrin_process.h"

namespace {

class TavrinRereadBurst : public TavrinProcess {
protected:
    int rereads()
    {
        return static_cast<int>(zntest::occurrences(readFile(dir + "/stderr.txt"), "Reconfiguring application"));
    }
};

TEST_F(TavrinRereadBurst, EndpointAnswersWhileABurstFoldsIntoFewRereads)
{
    setUpAddresses(15);
    start();
    waitRegistered(*mgc);
    ASSERT_TRUE(waitWord(6, {}, 1));
    zntest::H248Mgc second;
    ASSERT_TRUE(second.start(otherIp));
    // Request 2 with the address the media has already, answered once the
    // rereads asked before it are done, changes nothing.
    std::vector<uint8_t> sameMedia(32, 0);
    std::memcpy(sameMedia.data(), gatewayIp.data(), gatewayIp.size());
    auto rereadsDone = [&] {
        Reply r = call(2, sameMedia, zntest::kAnswerMs);
        return r.rc == 0 && r.word(0) == 0;
    };
    // The first reread puts the file's log level in force: the later ones
    // are logged.
    call(9, words({1, 0}), 300);
    ASSERT_TRUE(rereadsDone());
    const int before = rereads();

    MipcClient client{};
    ASSERT_EQ(mipc_client_open(&client, "tavrin"), 0);
    constexpr int kIndications = 300;
    for (int i = 0; i < kIndications; ++i) {
        // Half-way the controller moves in the file.
        if (i == kIndications / 2) {
            writeConfig(config(gatewayIp, otherIp));
        }
        const std::vector<uint8_t> indication = i % 3 == 2 ? words({2, 1}) : words({1, 0});
        ASSERT_EQ(mipc_client_send(&client, 9, indication.data(), static_cast<uint32_t>(indication.size())), 0)
            << "indication " << i;
        if (i % 50 == 0) {
            // Answered once the indications before it are carried out: within
            // a pause (up to 5 s) and a read or two, not a pause for each (fifty
            // pauses would outrun even a loaded machine's bound).
            Reply state = call(6, {}, zntest::kAnswerMs);
            ASSERT_EQ(state.rc, 0) << "request 6 unanswered after indication " << i;
            EXPECT_EQ(state.bytes.size(), 4u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mipc_client_close(&client);

    ASSERT_TRUE(rereadsDone()) << "request 2 waits for more than a pause and a read or two";
    // Few rereads, each a pause long, not one per indication.
    const int done = rereads() - before;
    EXPECT_GE(done, 1);
    EXPECT_LT(done, kIndications / 10) << "rereads: " << done;
    // The file as it was at the end is in force: the gateway registers with
    // the controller it names.
    waitRegistered(second);
    EXPECT_EQ(call(6, {}).rc, 0);
}

}  // namespace
