#ifndef ZN_MEGACO_TESTS_STACK_STACK_ALONE_KIT_H
#define ZN_MEGACO_TESTS_STACK_STACK_ALONE_KIT_H

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/tests/stack/stack_testkit.h"
#include "testing/deadline.h"
#include "testing/wait_bounds.h"

// A Notify that reports an error beside the events that caused it: a
// controller whose decoder reads a Notify's ObservedEvents or its Error but
// not both refuses the whole message it comes in.
inline const char* const kNotifyWithError =
    "Transaction = 1 { Context = - { Notify = aaln/0 { ObservedEvents = 1712 { al/of }, "
    "Error = 512 { \"Media Gateway unequipped to detect requested Event\" } } } }";

inline bool holdsAcknowledgement(const std::string& text)
{
    return std::regex_search(text, std::regex(R"((?:^|[^A-Za-z])(?:K|TransactionResponseAck)\s*\{)"));
}

// Queues the Notify with the error; NULL when it could not be built.
inline ZnMegacoTcb* sendNotifyWithError(ZnMegacoEntity* remote, Probe* probe)
{
    ZnMegacoTransaction t;
    if (makeTransaction(&t, kNotifyWithError) == nullptr) {
        return nullptr;
    }
    ZnMegacoTcb* tcb = znMegacoEntitySendRequest(remote, &t, onRequestStatus, probe);
    znMegacoTransactionDestruct(&t);
    return tcb;
}

// Whether the message acknowledges the controller's reply to transaction id.
inline bool acknowledges(const std::string& text, uint32_t id)
{
    return std::regex_search(text, std::regex(R"((?:K|TransactionResponseAck)\s*\{[^}]*\b)" + std::to_string(id) +
                                              R"(\b)"));
}

// Answers every request of the controller at once, and then counts it.
inline void answerAtOnce(ZnMegacoTcb* tcb, ZnMegacoTransaction* transaction, void* data)
{
    auto* probe = static_cast<Probe*>(data);
    ZnMegacoTransactionReply reply;
    znMegacoTransactionReplyConstructFromTransaction(&reply, transaction);
    znMegacoTcbSendReply(tcb, &reply, onReplyStatus, probe);
    znMegacoTransactionReplyDestruct(&reply);
    std::lock_guard<std::mutex> lock(probe->mutex);
    probe->requests.push_back(tcb);
    probe->changed.notify_all();
}

// Acknowledgements waiting besides the controller's reply that make the set
// fit a message of its own but not beside the eight replies of
// StackAloneAcks, whatever loopback address the gateway has (its length moves
// the header by a few bytes).
inline constexpr uint32_t kPaddingForAMessageOfTheirOwn = 176;

// The gateway has answered eight requests of the controller's within one
// bundling window, and acknowledgements of the controller's replies wait
// (one of a request the controller answered, and padding more); then it
// queues the Notify with the error, which leaves at once.
class StackAloneAcks : public StackFixture {
protected:
    static constexpr uint32_t kReplies = 8;

    struct Around {
        uint32_t answered = 0;     // the gateway's request the controller answered
        uint32_t lone = 0;         // the Notify with the error
        uint32_t messageLimit = 0; // what a message may take, reserve included
        uint32_t header = 0;       // the reserve and the header alone
        uint32_t collected = 0;    // the reserve, the header and the eight replies
        uint32_t acknowledgements = 0;
        std::vector<std::string> messages; // up to and including the first copy of the Notify
        bool acknowledgementsWaited = false; // still in the gateway once the Notify left
    };

    void sendAround(const char* ip, uint32_t padding, Around* out)
    {
        // A window far longer than the steps take: the replies are still
        // collected when the Notify comes.
        // The opening request's wait far longer too: a late answer on a
        // loaded machine must not leave a copy of it in the window.
        ASSERT_NO_FATAL_FAILURE(startGateway(ip, [](ZnMegacoStack* s) {
            s->bundlingDelayMs = 60000;
            znMegacoStackSetInitialRetransTimeout(s, 20000);
        }));
        ZnMegacoEntity& remote = *addController(controller_);
        Probe& answered = newProbe();
        ZnMegacoTcb* tcb = sendServiceChange(&remote, &answered);
        ASSERT_NE(tcb, nullptr);
        out->answered = tcb->transactionId;
        znMegacoEntitySendNow(&remote);
        ASSERT_EQ(transactionIds(controller_.receive()), std::vector<uint32_t>{out->answered});
        controller_.sendTo(ip_, header(controller_) + "Reply = " + std::to_string(out->answered) +
                                    " { Context = - { ServiceChange = ROOT } }");
        ASSERT_TRUE(answered.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
        // Ids far from the gateway's own, every other one, so each is a
        // range of its own.
        for (uint32_t i = 0; i < padding; ++i) {
            znMegacoEntityAddResponseAck(&remote, 500001 + 2 * i);
        }

        Probe& requests = newProbe();
        znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, &requests);
        std::string eight = header(controller_);
        for (uint32_t i = 0; i < kReplies; ++i) {
            eight += "Transaction = " + std::to_string(201 + i) +
                     " { Context = - { AuditValue = ROOT { Audit { } } } }\n";
        }
        controller_.sendTo(ip_, eight);
        ASSERT_TRUE(requests.waitRequests(kReplies));
        ASSERT_NO_FATAL_FAILURE(measure(&remote, out));

        Probe& withError = newProbe();
        ZnMegacoTcb* lone = sendNotifyWithError(&remote, &withError);
        ASSERT_NE(lone, nullptr);
        out->lone = lone->transactionId;
        for (zntest::Deadline deadline(zntest::kAnswerMs); deadline.nextWaitMs() > 0;) {
            const std::string m = controller_.receive(200);
            if (m.empty()) {
                continue;
            }
            out->messages.push_back(m);
            const std::vector<uint32_t> ids = transactionIds(m);
            if (std::find(ids.begin(), ids.end(), out->lone) != ids.end()) {
                break;
            }
        }
        {
            ZnMutexLock lock(&remote.mutex);
            out->acknowledgementsWaited = !znMegacoResponseAckIsEmpty(&remote.responseAck);
        }
        // Answered, the Notify is resent no more: no timer of a block of
        // this case's runs while the fixture takes the entity down.
        controller_.sendTo(ip_, header(controller_) + "Reply = " + std::to_string(out->lone) +
                                    " { Context = - { Notify = aaln/0 } }");
        ASSERT_TRUE(withError.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    }

    TestController controller_;

private:
    // The sizes the case is built on, read while the replies wait.
    void measure(ZnMegacoEntity* remote, Around* out)
    {
        ZnMutexLock lock(&remote->mutex);
        ASSERT_EQ(_ZnListZnVoidPtrSize(&remote->sendList), kReplies) << "the replies did not wait for the window";
        out->messageLimit = znMegacoEntityGetMaxMsgSize(remote);
        out->header = remote->headerEnd;
        out->collected = znTextStreamTell(&remote->sendBuffer);
        ZnTextStream acks;
        znTextStreamConstruct(&acks, 2048, stack_.textAlloc);
        znMegacoResponseAckEncode(&remote->responseAck, &acks, stack_.compactEncoding);
        out->acknowledgements = znTextStreamTell(&acks);
        znTextStreamDestruct(&acks);
    }
};

#endif
