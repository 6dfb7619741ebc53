#include <algorithm>
#include <atomic>
#include <regex>
#include <string>
#include <vector>

#include "megaco/tests/stack/stack_alone_kit.h"
#include "testing/deadline.h"

namespace {

// What the gateway does around the request with the error, in order, all
// within one bundling window.
enum class Step {
    Request,  // queues a request of its own (the controller never answers it)
    Reply,    // answers a request of the controller's
    Answered, // has a request answered, whose acknowledgement waits
    Error,    // queues the request with the error
};

struct AloneCase {
    const char* name;
    const char* ip;
    std::vector<Step> steps;
};

void PrintTo(const AloneCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackAlone : public StackFixture, public ::testing::WithParamInterface<AloneCase> {};

// The request with the error leaves in a message of its own, on its first
// send and every time it is sent again, whatever was queued before it or
// comes after it: no other transaction, and no acknowledgement, is refused
// with it. Everything else still leaves.
TEST_P(StackAlone, RequestWithAnErrorNeverSharesAMessage)
{
    // A window far longer than the steps take, so on their own they would
    // all share it, and longer than the first wait for a reply (500 ms), so
    // the resends of the unanswered requests would share one too.
    ASSERT_NO_FATAL_FAILURE(startGateway(GetParam().ip, [](ZnMegacoStack* s) { s->bundlingDelayMs = 1000; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& others = newProbe();
    Probe& answered = newProbe();
    znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, &answered);
    std::vector<uint32_t> expected;
    bool acknowledgementWaits = false;
    Probe& withError = newProbe();
    ZnMegacoTcb* lone = nullptr;
    for (Step step : GetParam().steps) {
        switch (step) {
        case Step::Request: {
            ZnMegacoTcb* tcb = sendServiceChange(&remote, &others);
            ASSERT_NE(tcb, nullptr);
            expected.push_back(tcb->transactionId);
            break;
        }
        case Step::Reply:
            controller.sendTo(ip_, header(controller) +
                                       "Transaction = 77 { Context = - { AuditValue = ROOT { Audit { } } } }");
            ASSERT_TRUE(answered.waitRequests(1));
            expected.push_back(77);
            break;
        case Step::Answered: {
            Probe& probe = newProbe();
            ZnMegacoTcb* tcb = sendServiceChange(&remote, &probe);
            ASSERT_NE(tcb, nullptr);
            const uint32_t id = tcb->transactionId;
            ASSERT_EQ(transactionIds(controller.receive()), std::vector<uint32_t>{id});
            controller.sendTo(ip_, header(controller) + "Reply = " + std::to_string(id) +
                                       " { Context = - { ServiceChange = ROOT } }");
            ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
            acknowledgementWaits = true;
            break;
        }
        case Step::Error: {
            lone = sendNotifyWithError(&remote, &withError);
            ASSERT_NE(lone, nullptr);
            break;
        }
        }
    }
    // What the controller gets until the request with the error was sent
    // twice (a resend meets the others' resends within a window) and every
    // other transaction has left.
    const uint32_t loneId = lone->transactionId;
    size_t copies = 0;
    std::vector<uint32_t> seen;
    bool acknowledged = false;
    const auto allLeft = [&] {
        return std::all_of(expected.begin(), expected.end(),
                           [&](uint32_t id) { return std::find(seen.begin(), seen.end(), id) != seen.end(); });
    };
    static const std::regex error(R"((?:ER|Error)\s*=\s*512)");
    for (zntest::Deadline deadline(zntest::kAnswerMs); (copies < 2 || !allLeft()) && deadline.nextWaitMs() > 0;) {
        const std::string m = controller.receive(200);
        const std::vector<uint32_t> ids = transactionIds(m, true);
        if (std::find(ids.begin(), ids.end(), loneId) == ids.end()) {
            seen.insert(seen.end(), ids.begin(), ids.end());
            acknowledged = acknowledged || holdsAcknowledgement(m);
            continue;
        }
        ++copies;
        EXPECT_EQ(ids, std::vector<uint32_t>{loneId}) << m;
        EXPECT_FALSE(holdsAcknowledgement(m)) << m;
        EXPECT_TRUE(std::regex_search(m, error)) << m;
    }
    EXPECT_GE(copies, 2u) << "the request with the error was not sent again";
    EXPECT_TRUE(allLeft()) << "a transaction beside it never left without it";
    // An acknowledgement kept out of it leaves with the next message.
    EXPECT_EQ(acknowledged, acknowledgementWaits);
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, StackAlone,
    ::testing::Values(AloneCase{"RequestQueuedBeforeIt", "127.0.0.32", {Step::Request, Step::Error}},
                      AloneCase{"ReplyQueuedBeforeIt", "127.0.0.33", {Step::Reply, Step::Error}},
                      AloneCase{"RequestComingAfterItWithAnAcknowledgementWaiting", "127.0.0.34",
                                {Step::Answered, Step::Error, Step::Request}}),
    [](const ::testing::TestParamInfo<AloneCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The controller answers a request of the gateway's; the next thing the
// gateway sends is a request with an error, which the controller answers
// too, and then the gateway has nothing more to say. The controller's first
// answer must still be acknowledged some time: nothing else will carry it.
TEST_F(StackFixture, AcknowledgementOfAReplyIsNotHeldBackByARequestWithAnError)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.35", [](ZnMegacoStack* s) { s->bundlingDelayMs = 50; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& first = newProbe();
    ZnMegacoTcb* tcb = sendServiceChange(&remote, &first);
    ASSERT_NE(tcb, nullptr);
    const uint32_t answered = tcb->transactionId;
    ASSERT_EQ(transactionIds(controller.receive()), std::vector<uint32_t>{answered});
    controller.sendTo(ip_, header(controller) + "Reply = " + std::to_string(answered) +
                               " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(first.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));

    Probe& withError = newProbe();
    ZnMegacoTcb* lone = sendNotifyWithError(&remote, &withError);
    ASSERT_NE(lone, nullptr);
    const uint32_t loneId = lone->transactionId;

    bool acknowledged = false;
    bool replied = false;
    for (zntest::Deadline deadline(zntest::kAnswerMs); !(acknowledged && replied) && deadline.nextWaitMs() > 0;) {
        const std::string m = controller.receive(200);
        acknowledged = acknowledged || acknowledges(m, answered);
        const std::vector<uint32_t> ids = transactionIds(m);
        if (!replied && std::find(ids.begin(), ids.end(), loneId) != ids.end()) {
            controller.sendTo(ip_, header(controller) + "Reply = " + std::to_string(loneId) +
                                       " { Context = - { Notify = aaln/0 } }");
            replied = true;
        }
    }
    EXPECT_TRUE(replied) << "the request with the error never came";
    EXPECT_TRUE(acknowledged) << "the reply to transaction " << answered << " was never acknowledged";
}


// Acknowledgements too many for one message wait while a request that goes
// alone leaves: no message of the header alone, which the controller cannot
// decode, goes before it.
TEST_F(StackFixture, AcknowledgementsThatDoNotFitSendNoEmptyMessageBeforeARequestThatGoesAlone)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.36", [](ZnMegacoStack* s) { s->bundlingDelayMs = 0; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    // Every other id, so each is a range of its own and the set is long.
    for (uint32_t id = 1; id < 1000; id += 2) {
        znMegacoEntityAddResponseAck(&remote, id);
    }
    Probe& withError = newProbe();
    ZnMegacoTcb* lone = sendNotifyWithError(&remote, &withError);
    ASSERT_NE(lone, nullptr);
    const std::string first = controller.receive();
    EXPECT_EQ(transactionIds(first), std::vector<uint32_t>{lone->transactionId}) << first;
}

} // namespace

namespace {

// Where the acknowledgements waiting before the request with the error go.
enum class Acks {
    Beside, // they fit beside the replies collected
    Alone,  // they fit a message of their own, not beside the replies
    Wait,   // they fit no message: they wait, and no header leaves alone
};

struct AcksCase {
    const char* name;
    const char* ip;
    uint32_t padding; // acknowledgements waiting besides the controller's reply
    Acks where;
};

void PrintTo(const AcksCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackAcksBeforeAlone : public StackAloneAcks, public ::testing::WithParamInterface<AcksCase> {};

// Nothing else will be sent after the request with the error, so the
// acknowledgements waiting must leave before it whenever a message can take
// them, and the request with the error still leaves alone.
TEST_P(StackAcksBeforeAlone, AcknowledgementsLeaveBeforeTheRequestWhenAMessageTakesThem)
{
    Around a;
    ASSERT_NO_FATAL_FAILURE(sendAround(GetParam().ip, GetParam().padding, &a));
    const Acks where = GetParam().where;
    // The case is what it says it is.
    const bool fitBeside = a.collected + a.acknowledgements <= a.messageLimit;
    const bool fitAlone = a.header + a.acknowledgements <= a.messageLimit;
    ASSERT_EQ(fitBeside, where == Acks::Beside) << a.collected << " + " << a.acknowledgements;
    ASSERT_EQ(fitAlone, where != Acks::Wait) << a.header << " + " << a.acknowledgements;

    const size_t expected = where == Acks::Alone ? 3 : 2;
    ASSERT_EQ(a.messages.size(), expected) << ::testing::PrintToString(a.messages);
    const std::string& replies = a.messages.front();
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < kReplies; ++i) {
        ids.push_back(201 + i);
    }
    EXPECT_EQ(transactionIds(replies, true), ids) << replies;
    EXPECT_EQ(acknowledges(replies, a.answered), where == Acks::Beside) << replies;
    if (where == Acks::Alone) {
        const std::string& acks = a.messages[1];
        EXPECT_TRUE(transactionIds(acks, true).empty()) << acks;
        EXPECT_TRUE(acknowledges(acks, a.answered)) << acks;
    }
    const std::string& lone = a.messages.back();
    EXPECT_EQ(transactionIds(lone, true), std::vector<uint32_t>{a.lone}) << lone;
    EXPECT_FALSE(holdsAcknowledgement(lone)) << lone;
    EXPECT_EQ(a.acknowledgementsWaited, where == Acks::Wait);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StackAcksBeforeAlone,
    ::testing::Values(AcksCase{"FitBesideTheReplies", "127.0.0.37", 0, Acks::Beside},
                      AcksCase{"FitOnlyAMessageOfTheirOwn", "127.0.0.38", kPaddingForAMessageOfTheirOwn,
                               Acks::Alone},
                      AcksCase{"FitNoMessage", "127.0.0.39", 260, Acks::Wait}),
    [](const ::testing::TestParamInfo<AcksCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Refuses, once, the first message that carries acknowledgements and no
// transaction, as a full socket buffer or a peer gone would.
int refuseAcknowledgementsAlone(ZnMegacoStack*, char* text, uint32_t length, void* data)
{
    auto* refused = static_cast<std::atomic<int>*>(data);
    const std::string m(text, length);
    if (transactionIds(m, true).empty() && holdsAcknowledgement(m) && refused->fetch_add(1) == 0) {
        return 0;
    }
    return 1;
}

// Acknowledgements whose own message fails to leave before the request with
// the error are not lost: they still wait for a message that can take them.
TEST_F(StackAloneAcks, AcknowledgementsWhoseOwnMessageFailsStillWait)
{
    static std::atomic<int> refused{0};
    refused = 0;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.45", [](ZnMegacoStack* s) {
        s->bundlingDelayMs = 60000;
        znMegacoStackSetInitialRetransTimeout(s, 20000);
        s->preSendHook = refuseAcknowledgementsAlone;
        s->preSendHookData = &refused;
    }));
    ZnMegacoEntity& remote = *addController(controller_);
    const uint32_t answered = 77;
    znMegacoEntityAddResponseAck(&remote, answered);
    for (uint32_t i = 0; i < kPaddingForAMessageOfTheirOwn; ++i) {
        znMegacoEntityAddResponseAck(&remote, 500001 + 2 * i);
    }
    Probe& requests = newProbe();
    znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, &requests);
    std::string eight = header(controller_);
    for (uint32_t i = 0; i < kReplies; ++i) {
        eight += "Transaction = " + std::to_string(201 + i) + " { Context = - { AuditValue = ROOT { Audit { } } } }\n";
    }
    controller_.sendTo(ip_, eight);
    ASSERT_TRUE(requests.waitRequests(kReplies));
    Probe& withError = newProbe();
    ZnMegacoTcb* lone = sendNotifyWithError(&remote, &withError);
    ASSERT_NE(lone, nullptr);
    const uint32_t loneId = lone->transactionId;
    bool acknowledged = false;
    for (zntest::Deadline deadline(zntest::kAnswerMs); deadline.nextWaitMs() > 0;) {
        const std::string m = controller_.receive(200);
        acknowledged = acknowledged || acknowledges(m, answered);
        const std::vector<uint32_t> ids = transactionIds(m);
        if (std::find(ids.begin(), ids.end(), loneId) != ids.end()) {
            break;
        }
    }
    EXPECT_EQ(refused.load(), 1) << "the acknowledgements' own message was not tried";
    EXPECT_FALSE(acknowledged) << "the refused message reached the controller";
    bool waiting = false;
    {
        ZnMutexLock lock(&remote.mutex);
        waiting = !znMegacoResponseAckIsEmpty(&remote.responseAck);
    }
    EXPECT_TRUE(waiting) << "the acknowledgements left in no message and no longer wait";
    controller_.sendTo(ip_, header(controller_) + "Reply = " + std::to_string(loneId) +
                                " { Context = - { Notify = aaln/0 } }");
    ASSERT_TRUE(withError.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
}

} // namespace
