/*
 * Checks, with an external decoder, the text the gateway sends out of its socket as a test
 * controller receives it. Each of two rounds, first in compact and then in full encoding, collects
 * three messages, and all six go to h248Check together after both rounds. The test skips when the
 * tool is not installed.
 */
#include <string>
#include <vector>

#include "megaco/tests/stack/stack_testkit.h"
#include "testing/external_tools.h"

namespace {

class StackInterop : public StackFixture {};

// The gateway's own messages, as they leave the socket, in both forms: a
// bundle of requests with an acknowledgement, a reply and an error message.
TEST_F(StackInterop, IndependentDecoderAcceptsTheGatewaysMessages)
{
    // An empty string means the tool is there; any other text is the reason the test is skipped.
    const std::string missing = h248CheckMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // With a 1000 ms bundling delay, the requests sent after the reply can wait and leave in one
    // message together with the reply's acknowledgement.
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.31", [](ZnMegacoStack* s) { s->bundlingDelayMs = 1000; }));
    std::vector<std::string> messages;
    // ASSERT_FALSE inside this lambda only returns from the lambda, so an empty message is
    // reported and dropped while the test goes on.
    auto keep = [&](const std::string& text) {
        ASSERT_FALSE(text.empty());
        messages.push_back(text);
    };
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    const std::string mid = "MEGACO/1 " + controller.mid() + "\n";
    // Compact first, then full text; three messages per round give the six that the verdict
    // counts.
    for (uint32_t compact : {1u, 0u}) {
        znMegacoStackSetCompactEncoding(&stack_, compact);
        znMegacoEntityResetSendBuffer(&remote);
        Probe& probe = newProbe();
        ZnMegacoTransaction t;
        ASSERT_NE(znMegacoTransactionConstructFromText(
                      &t,
                      "Transaction = 1 { Context = - { ServiceChange = ROOT { Services { Method = Restart, "
                      "Reason = \"901 Cold Boot\" } } } }",
                      nullptr),
                  nullptr);
        ZnMegacoTcb* a = znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe);
        ASSERT_NE(a, nullptr);
        const std::string first = controller.receive();
        // The reply must carry the id the stack gave the request, read from its transaction
        // control block, or the stack would not match it.
        controller.sendTo(ip_, mid + "Reply = " + std::to_string(a->transactionId) +
                                   " { Context = - { ServiceChange = ROOT } }");
        // Waiting for the reply status makes sure the acknowledgement is pending before the next
        // two requests go out.
        ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
        ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
        ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
        znMegacoTransactionDestruct(&t);
        keep(first);
        keep(controller.receive());
        // The truncated transaction cannot be parsed, so the gateway answers it with an error
        // message, the round's third message.
        controller.sendTo(ip_, mid + "Transaction = 7 { bad");
        keep(controller.receive());
    }
    const H248CheckVerdict verdict = h248Check(messages);
    EXPECT_EQ(verdict.status, 0) << verdict.report;
    EXPECT_EQ(verdict.report.find("invalid"), std::string::npos) << verdict.report;
    // Two rounds of three messages each give six accepted messages.
    EXPECT_EQ(verdict.ok, 6u) << verdict.report;
}

} // namespace
