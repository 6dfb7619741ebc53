/*
 * Tests how the stack handles requests that a controller sends to a gateway. A repeat of an
 * answered request gets the stored reply, and a repeat of an unanswered one gets Pending. An
 * acknowledgement ends the held reply, and a known mId arriving from a new address gets an entity
 * of its own. Each test starts a gateway on its own loopback address and registers Answerer as the
 * request callback. It then drives the gateway through a TestController. Answerer counts callbacks
 * under its mutex, so a test can check that the application saw a transaction only once.
 */
#include <deque>
#include <string>

#include "megaco/tests/stack/stack_testkit.h"

namespace {

// Transaction id 5 is what the tests look for in the compact answers: P=5{ marks the reply and
// PN=5 marks a Pending.
const char* const kAudit = "Transaction = 5 { Context = - { AuditValue = ROOT { Audit { } } } }";

// The application side of received requests: answers at once, or keeps the
// block for the test to answer later.
struct Answerer {
    bool atOnce = true;
    Probe* probe = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    // Blocks kept while atOnce is false, in arrival order; a test answers front() under mutex.
    std::deque<ZnMegacoTcb*> blocks;
    // A deque keeps each reply at a fixed address as more are added, so a reply handed to
    // znMegacoTcbSendReply stays in place; all of them are destructed with the Answerer.
    std::deque<ZnMegacoTransactionReply> replies;
    size_t calls = 0;

    ~Answerer()
    {
        for (ZnMegacoTransactionReply& r : replies) {
            znMegacoTransactionReplyDestruct(&r);
        }
    }

    // Builds a reply that mirrors the transaction. It then either sends it at once, with its
    // status going to probe, or keeps the block for the test. It wakes waitCalls after either
    // path.
    static void onRequest(ZnMegacoTcb* tcb, ZnMegacoTransaction* t, void* data)
    {
        auto* self = static_cast<Answerer*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->calls;
        ZnMegacoTransactionReply& reply = self->replies.emplace_back();
        znMegacoTransactionReplyConstructFromTransaction(&reply, t);
        if (self->atOnce) {
            znMegacoTcbSendReply(tcb, &reply, onReplyStatus, self->probe);
        } else {
            self->blocks.push_back(tcb);
        }
        self->changed.notify_all();
    }

    // The worker thread counts under the lock; a reply that reached the
    // test orders nothing for ThreadSanitizer, so the test reads it there too.
    size_t callCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // Returns false if n calls have not arrived within five seconds.
    bool waitCalls(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= n; });
    }
};

class StackIncoming : public StackFixture {
protected:
    // The fields are set before the callback is registered, so the first request sees atOnce and
    // probe already in place.
    void start(const std::string& ip, bool atOnce)
    {
        ASSERT_NO_FATAL_FAILURE(startGateway(ip));
        answerer_.atOnce = atOnce;
        answerer_.probe = &newProbe();
        znMegacoEntityRegisterRecvRequestCB(&local_, Answerer::onRequest, &answerer_);
    }
    // Prefixes the body with the protocol header carrying the controller's mId.
    std::string message(const TestController& controller, const std::string& body)
    {
        return "MEGACO/1 " + controller.mid() + "\n" + body;
    }
    Answerer answerer_;
};

TEST_F(StackIncoming, RepeatedRequestIsAnsweredFromTheStoredReply)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.21", true));
    TestController controller;
    controller.sendTo(ip_, message(controller, kAudit));
    const std::string first = controller.receive();
    ASSERT_NE(first.find("P=5{"), std::string::npos) << first;
    controller.sendTo(ip_, message(controller, kAudit));
    EXPECT_EQ(controller.receive(), first);
    // The repeat was answered without calling the application again.
    EXPECT_EQ(answerer_.callCount(), 1u);
}

TEST_F(StackIncoming, RequestRepeatedBeforeTheReplyGetsPending)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.22", false));
    TestController controller;
    controller.sendTo(ip_, message(controller, kAudit));
    // The first request must have reached the application before the repeat is sent, so the stack
    // treats the repeat as a request still being answered.
    ASSERT_TRUE(answerer_.waitCalls(1));
    controller.sendTo(ip_, message(controller, kAudit));
    const std::string pending = controller.receive();
    EXPECT_NE(pending.find("PN=5"), std::string::npos) << pending;
    // A second repeat also gets Pending.
    controller.sendTo(ip_, message(controller, kAudit));
    EXPECT_NE(controller.receive().find("PN=5"), std::string::npos);
    {
        // The worker thread pushes into blocks and replies under this lock, so the test reads them
        // under it too.
        std::lock_guard<std::mutex> lock(answerer_.mutex);
        znMegacoTcbSendReply(answerer_.blocks.front(), &answerer_.replies.front(), onReplyStatus, answerer_.probe);
    }
    const std::string reply = controller.receive();
    EXPECT_NE(reply.find("P=5{"), std::string::npos) << reply;
    // The final message is the reply alone, with no Pending bundled in.
    EXPECT_EQ(reply.find("PN=5"), std::string::npos) << reply;
    EXPECT_EQ(answerer_.callCount(), 1u);
}

TEST_F(StackIncoming, ResponseAcknowledgementEndsTheHeldReply)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.23", true));
    TestController controller;
    controller.sendTo(ip_, message(controller, kAudit));
    ASSERT_NE(controller.receive().find("P=5{"), std::string::npos);
    controller.sendTo(ip_, message(controller, "K{5}"));
    // The probe registered with the reply reports that the acknowledgement arrived.
    EXPECT_TRUE(answerer_.probe->waitFor(ZNTRANSACTIONSTATUS_RCV_ACK));
    // The acknowledged transaction is over: a late copy of its request is
    // dropped, neither answered nor handed to the application. A syntax
    // error sent after it is answered, so the copy has been handled by then.
    controller.sendTo(ip_, message(controller, kAudit));
    controller.sendTo(ip_, message(controller, "Transaction = 6 { bad"));
    const std::string next = controller.receive();
    // 401 is the error code the stack returns for the malformed transaction 6.
    EXPECT_NE(next.find("ER=401"), std::string::npos) << next;
    EXPECT_EQ(answerer_.callCount(), 1u);
}

TEST_F(StackIncoming, RequestFromANewAddressMakesAnEntityOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.0.24", true));
    TestController first;
    TestController second;
    const std::string body = kAudit;
    first.sendTo(ip_, message(first, body));
    ASSERT_FALSE(first.receive().empty());
    // The same mId from another address: a new peer, answered at its address.
    second.sendTo(ip_, message(first, body));
    ASSERT_FALSE(second.receive().empty());
    EXPECT_EQ(answerer_.callCount(), 2u);
    ZnMegacoEntityAddress mid;
    // The lookup key is the mId the messages carried: loopback plus the first controller's port.
    // The entity found holds the second controller's port, the address its message came from.
    znMegacoEntityAddressConstruct(&mid, "127.0.0.1", "", first.port());
    ZnMegacoEntity* found = znMegacoEntityFindRemote(&local_, &mid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(znSocketAddrGetInetPort(&found->socketAddr), second.port());
    EXPECT_EQ(found->createdByStack, 1u);
    znMegacoEntityAddressDestruct(&mid);
}

} // namespace
