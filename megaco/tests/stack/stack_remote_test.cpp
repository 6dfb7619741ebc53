#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "megaco/tests/stack/stack_testkit.h"

// Remote entities the stack makes for unknown mIds, against senders that
// spoof, flood and ack what they never got.

namespace {

void answerAtOnce(ZnMegacoTcb* tcb, ZnMegacoTransaction* t, void*)
{
    ZnMegacoTransactionReply reply;
    znMegacoTransactionReplyConstructFromTransaction(&reply, t);
    znMegacoTcbSendReply(tcb, &reply, nullptr, nullptr);
    znMegacoTransactionReplyDestruct(&reply);
}

std::string audit(const std::string& mid, uint32_t id)
{
    return "MEGACO/1 " + mid + "\nT=" + std::to_string(id) + "{C=-{AV=ROOT{AT{}}}}";
}

class StackRemote : public StackFixture {
protected:
    uint32_t stackMade()
    {
        ZnMutexLock lock(&local_.mutex);
        return local_.stackRemotes;
    }
    uint32_t tabled()
    {
        ZnMutexLock lock(&local_.mutex);
        return local_.remoteTable.count;
    }
    // Polls until the stack holds no entity it made, within a bound.
    bool waitNoneMade(int boundMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        while (stackMade() != 0 || tabled() != 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

// One mId from two source ports, read by two workers at once: each message
// replaces the entity the other worker is answering through, which must
// live until that answer is out.
TEST_F(StackRemote, SameMidFromTwoPortsOnTwoWorkers)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.51"));
    znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, nullptr);
    TestController a;
    TestController b;
    for (uint32_t i = 0; i < 20000; ++i) {
        (i % 2 == 0 ? a : b).sendTo(ip_, audit("[10.9.9.9]:2944", 1 + i / 2));
    }
    // A controller the stack knows already: the flood's entities, held for
    // their hold time, may fill the room for new ones, which would refuse
    // an unknown one.
    TestController c;
    addController(c);
    std::string reply;
    // The flood may still be queued ahead of it on a slow machine (an
    // emulated one): readiness, not speed.
    for (int i = 0; i < 60 && reply.empty(); ++i) {
        c.sendTo(ip_, audit(c.mid(), 77));
        reply = c.receive(1000);
    }
    EXPECT_NE(reply.find("P=77{"), std::string::npos) << reply;
    EXPECT_LE(stackMade(), ZN_MEGACO_STACK_REMOTE_LIMIT);
}

// A message that leaves no transaction behind leaves no entity behind.
TEST_F(StackRemote, IdleEntityGoesWithItsMessage)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.52"));
    TestController controller;
    for (uint32_t i = 0; i < 200; ++i) {
        const std::string mid = "[10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "]:2944";
        controller.sendTo(ip_, "MEGACO/1 " + mid + "\nPN=" + std::to_string(i + 1));
    }
    EXPECT_TRUE(waitNoneMade(5000)) << stackMade();
}

// A flood of new mIds makes no more than the limit of entities; they go
// after the hold time of their last transaction, and new ones are made
// again.
TEST_F(StackRemote, FloodOfNewMidsIsCappedAndReturns)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.53"));
    TestController flood;
    for (uint32_t i = 0; i < 30000; ++i) {
        const std::string mid = "[10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "]:2944";
        flood.sendTo(ip_, audit(mid, 1));
    }
    // Past the limit, new peers are dropped and counted.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stack_.remoteLimitDrops.load() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(stack_.remoteLimitDrops.load(), 0u);
    TestController late;
    late.sendTo(ip_, audit(late.mid(), 9));
    EXPECT_EQ(late.receive(1000), "");
    EXPECT_EQ(stackMade(), ZN_MEGACO_STACK_REMOTE_LIMIT);
    EXPECT_EQ(tabled(), ZN_MEGACO_STACK_REMOTE_LIMIT);
    // Unanswered requests are given up after a second and held for the
    // hold time (30 s) after that.
    EXPECT_TRUE(waitNoneMade(45000)) << stackMade();
    znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, nullptr);
    late.sendTo(ip_, audit(late.mid(), 10));
    EXPECT_NE(late.receive().find("P=10{"), std::string::npos);
}

// A new peer the stack has no room for is a capacity refusal: dropped and
// counted, with no error sent back as if its message were malformed.
TEST_F(StackRemote, PeerBeyondTheLimitIsDroppedUnanswered)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.55"));
    TestController held;
    for (uint32_t i = 0; i < ZN_MEGACO_STACK_REMOTE_LIMIT; ++i) {
        held.sendTo(ip_, audit("[10.3.0." + std::to_string(i + 1) + "]:2944", 1));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stackMade() < ZN_MEGACO_STACK_REMOTE_LIMIT && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(stackMade(), ZN_MEGACO_STACK_REMOTE_LIMIT);
    TestController late;
    late.sendTo(ip_, audit(late.mid(), 9));
    while (stack_.remoteLimitDrops.load() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(stack_.remoteLimitDrops.load(), 1u);
    // An answer would leave the same worker right after the count.
    EXPECT_EQ(late.receive(1000), "");
    EXPECT_EQ(stack_.parseErrors.load(), 0u);
}

// An acknowledgement of every id there is ends the held replies inside it
// without visiting each id, and the stack answers the next request at once.
TEST_F(StackRemote, WideAckRangeWalksTheTable)
{
    // One worker: a message that kept it busy would hold up the next.
    workers_ = 1;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.54"));
    znMegacoEntityRegisterRecvRequestCB(&local_, answerAtOnce, nullptr);
    TestController controller;
    for (uint32_t id : {5u, 4000000000u}) {
        controller.sendTo(ip_, audit(controller.mid(), id));
        ASSERT_NE(controller.receive().find("P=" + std::to_string(id) + "{"), std::string::npos);
    }
    controller.sendTo(ip_, "MEGACO/1 " + controller.mid() + "\nK{1-4294967295}");
    controller.sendTo(ip_, audit(controller.mid(), 6));
    const std::string reply = controller.receive(1000);
    EXPECT_NE(reply.find("P=6{"), std::string::npos) << reply;
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, "127.0.0.1", "", controller.port());
    ZnMegacoEntity* remote = znMegacoEntityFindRemote(&local_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    ASSERT_NE(remote, nullptr);
    for (uint32_t id : {5u, 4000000000u}) {
        ZnMegacoTcb* tcb = znMegacoEntityTcbFind(remote, id);
        ASSERT_NE(tcb, nullptr);
        ZnMutexLock lock(&tcb->mutex);
        EXPECT_EQ(tcb->state, ZN_MEGACO_TCB_TERMINATING) << id;
        EXPECT_EQ(tcb->textReleased, 1u) << id;
    }
}

} // namespace
