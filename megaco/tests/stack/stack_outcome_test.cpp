#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "megaco/tests/stack/stack_testkit.h"

// A request the gateway sent ends in one way only: its reply, its send
// failing or its time-out. Once the owner has the reply, nothing the network
// or the send path does afterwards reaches the owner again.

namespace {

const std::vector<uint32_t> kReplyOnly = {ZNTRANSACTIONSTATUS_RCV_REPLY};

// A pre-send hook that lets the first message leave and holds the second at
// its gate on its way out until the test lets it go, then lets it leave or
// refuses it.
struct HeldSend : Gate {
    bool refuse = false;
    std::atomic<int> calls{0};
};

int holdSecondSend(ZnMegacoStack*, char*, uint32_t, void* data)
{
    auto* held = static_cast<HeldSend*>(data);
    if (++held->calls != 2) {
        return 1;
    }
    held->holdFirst();
    return held->refuse ? 0 : 1;
}

bool answered(ZnMegacoTcb* tcb)
{
    ZnMutexLock lock(&tcb->mutex);
    return tcb->replyReceived != 0;
}

// Whatever a test leaves held is let go before the stack goes down, which
// waits for its timer and worker threads.
class StackOutcome : public StackFixture {
protected:
    // A controller's entity in memory the test frees as soon as it is
    // destroyed.
    std::unique_ptr<ZnMegacoEntity> userBuilt(TestController& controller)
    {
        auto remote = std::make_unique<ZnMegacoEntity>();
        constructController(remote.get(), controller);
        return remote;
    }

    void TearDown() override
    {
        for (HeldSend& held : held_) {
            held.release();
        }
        for (BlockingOwner& owner : owners_) {
            owner.release();
        }
        StackFixture::TearDown();
    }

    std::deque<HeldSend> held_;
    std::deque<BlockingOwner> owners_;
};

// The controller answers while the request's copy sent again still waits to
// leave; that copy then leaves, or fails to (a pre-send hook refusing it
// stands for a route gone during a move of the gateway's address). The owner
// hears of the reply alone, and the block ends.
struct ResendCase {
    const char* name;
    const char* ip;
    bool refuse;
};

void PrintTo(const ResendCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackOutcomeResend : public StackOutcome, public ::testing::WithParamInterface<ResendCase> {};

TEST_P(StackOutcomeResend, ReplyWhileTheCopyWaitsToLeaveIsTheOnlyOutcome)
{
    ASSERT_NO_FATAL_FAILURE(startGateway(GetParam().ip, [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    HeldSend& held = held_.emplace_back();
    held.refuse = GetParam().refuse;
    stack_.preSendHook = holdSecondSend;
    stack_.preSendHookData = &held;
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    Probe& probe = newProbe();
    ZnMegacoTcb* tcb = sendServiceChange(remote, &probe);
    ASSERT_NE(tcb, nullptr);
    const std::string first = controller.receive();
    ASSERT_NE(first.find('\n'), std::string::npos) << first;
    // Unanswered, the request goes again, and that copy is held on its way.
    ASSERT_TRUE(held.waitEntered());
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    const bool taken = zntest::waitFor([&] { return answered(tcb); });
    held.release();
    ASSERT_TRUE(taken) << "the reply was not taken while the copy waited";
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    // A failed send would call the owner within 1 ms of failing; a block
    // freed can call it no more.
    EXPECT_TRUE(zntest::waitFor([&] {
        return liveBlocks(&stack_) == 0 || probe.count(ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED) > 0;
    }));
    EXPECT_EQ(probe.seen(), kReplyOnly);
    EXPECT_EQ(liveBlocks(&stack_), 0u);
    if (!GetParam().refuse) {
        const std::string request = first.substr(first.find('\n') + 1);
        EXPECT_NE(controller.receive().find(request), std::string::npos) << "the copy let through did not leave";
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, StackOutcomeResend,
                         ::testing::Values(ResendCase{"Refused", "127.0.0.61", true},
                                           ResendCase{"LetThrough", "127.0.0.62", false}),
                         [](const ::testing::TestParamInfo<ResendCase>& info) { return std::string(info.param.name); });

// With two workers, one is still inside the owner's reply callback when the
// other reads a second copy of the reply, or a Pending, for the same request:
// neither reaches the owner.
struct LateCase {
    const char* name;
    const char* ip;
    const char* message;
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackOutcomeLate : public StackOutcome, public ::testing::WithParamInterface<LateCase> {};

TEST_P(StackOutcomeLate, ReachesNoOwnerThatHasTheReply)
{
    workers_ = 2;
    ASSERT_NO_FATAL_FAILURE(startGateway(GetParam().ip, [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    BlockingOwner& owner = owners_.emplace_back(ZNTRANSACTIONSTATUS_RCV_REPLY);
    ZnMegacoTcb* tcb = sendServiceChange(remote, onBlockingStatus, &owner);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    ASSERT_TRUE(markedAsSent(tcb));
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(owner.waitEntered());
    // The other worker alone reads what comes now, in order: the late
    // message, then one that does not parse, whose count says the late one
    // has been dealt with.
    controller.sendTo(ip_, header(controller) + GetParam().message);
    controller.sendTo(ip_, header(controller) + "nonsense");
    const bool handled = zntest::waitFor([&] { return stack_.parseErrors.load() == 1; });
    owner.release();
    ASSERT_TRUE(handled);
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
    EXPECT_EQ(owner.probe.seen(), kReplyOnly);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, StackOutcomeLate,
    ::testing::Values(LateCase{"SecondCopyOfTheReply", "127.0.0.63", "Reply = 1 { Context = - { ServiceChange = ROOT } }"},
                      LateCase{"Pending", "127.0.0.64", "Pending = 1 { }"}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// The controller's entity goes (the gateway replaces its controller) while
// the owner is still inside its reply callback: the request has its outcome,
// and the entity's end tells the owner nothing more.
TEST_F(StackOutcome, EntityGoingDuringTheReplyCallbackTellsTheOwnerNothingMore)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.65", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    BlockingOwner& owner = owners_.emplace_back(ZNTRANSACTIONSTATUS_RCV_REPLY);
    ZnMegacoTcb* tcb = sendServiceChange(remote, onBlockingStatus, &owner);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    ASSERT_TRUE(markedAsSent(tcb));
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(owner.waitEntered());
    znMegacoEntityDestruct(remote);
    remotes_.clear();
    owner.release();
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
    EXPECT_EQ(owner.probe.seen(), kReplyOnly);
}

// An entity its user built may be freed the moment its destructor returns,
// while its requests' timers are firing to send them again: none of those
// calls reaches it afterwards.
TEST_F(StackOutcome, EntityItsUserBuiltCanBeFreedWhileItsRequestsAreSentAgain)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.66", [](ZnMegacoStack* s) {
        znMegacoStackSetInitialRetransTimeout(s, 100);
        znMegacoStackSetMaxTotalRetransTime(s, 60000);
        s->bundlingDelayMs = 0;
    }));
    TestController controller;
    Probe& probe = newProbe();
    constexpr int kRounds = 10;
    constexpr int kRequests = 64;
    for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<ZnMegacoEntity> remote = userBuilt(controller);
        for (int i = 0; i < kRequests; ++i) {
            ASSERT_NE(sendServiceChange(remote.get(), &probe), nullptr);
        }
        // The first copy sent again: the other requests' timers are firing
        // now.
        for (int i = 0; i <= kRequests; ++i) {
            ASSERT_FALSE(controller.receive().empty()) << "round " << round << ", message " << i;
        }
        znMegacoEntityDestruct(remote.get());
    }
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_ENTITY_DESTROYED), static_cast<size_t>(kRounds * kRequests));
}

// An owner told of its request's end destroys another controller's entity,
// while the request that entity had answered is ending on its timer, which
// waits for the lock the first entity's end holds around the owner.
struct DestroyOther {
    ZnMegacoEntity* other;
    std::atomic<bool> called{false};
    std::atomic<bool> done{false};
};

void onEndDestroyOther(ZnMegacoTcb*, ZnMegacoTransactionReply*, void* data, ZnMegacoTransactionStatus reason)
{
    auto* d = static_cast<DestroyOther*>(data);
    if (reason != ZNTRANSACTIONSTATUS_ENTITY_DESTROYED || d->called.exchange(true)) {
        return;
    }
    // Long enough for the answered request's block to reach its end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    znMegacoEntityDestruct(d->other);
    d->done = true;
}

TEST_F(StackOutcome, EntityDestroyedByTheOwnerOfAnotherEntitysRequestGoes)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.67", [](ZnMegacoStack* s) {
        znMegacoStackSetMaxTotalRetransTime(s, 60000);
        s->bundlingDelayMs = 0;
    }));
    TestController first;
    TestController second;
    ZnMegacoEntity* a = addController(first);
    ZnMegacoEntity* b = addController(second);
    Probe& probe = newProbe();
    ASSERT_NE(sendServiceChange(b, &probe), nullptr);
    ASSERT_FALSE(second.receive().empty());
    DestroyOther owner{b};
    ASSERT_NE(sendServiceChange(a, onEndDestroyOther, &owner), nullptr);
    ASSERT_FALSE(first.receive().empty());
    second.sendTo(ip_, header(second) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    std::thread destroying([&] { znMegacoEntityDestruct(a); });
    const bool done = zntest::waitFor([&] { return owner.done.load(); });
    // A destruction that never returns ends the program here.
    ASSERT_TRUE(done);
    destroying.join();
    remotes_.clear();
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
}

// A request from a controller is being taken into a block (its entity found
// alive) when its entity is destroyed: the block joins the entity's end, and
// nothing reaches the entity once it is freed.
struct GatedAlloc {
    ZnAlloc record;
    ZnAlloc* inner;
    Gate gate;
    std::atomic<bool> armed{false};
};

void* gatedAllocate(void* context, uint32_t size)
{
    auto* gated = static_cast<GatedAlloc*>(context);
    if (gated->armed.exchange(false)) {
        gated->gate.holdFirst();
    }
    return znAllocAllocate(gated->inner, size);
}

void gatedFree(void* context, uint32_t size, void* block)
{
    znAllocDeallocate(static_cast<GatedAlloc*>(context)->inner, size, block);
}

TEST_F(StackOutcome, RequestTakenInWhileItsEntityGoesEndsWithIt)
{
    // Outlives the stack, whose blocks it makes.
    static GatedAlloc gated;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.68", [](ZnMegacoStack* s) {
        gated.inner = s->tcbAlloc;
        znAllocConstruct(&gated.record, &gated, s->tcbAlloc->maxBlockSize, gatedAllocate, gatedFree);
        s->tcbAlloc = &gated.record;
    }));
    TestController controller;
    std::unique_ptr<ZnMegacoEntity> remote = userBuilt(controller);
    gated.armed = true;
    controller.sendTo(ip_, header(controller) + kServiceChange);
    ASSERT_TRUE(gated.gate.waitEntered());
    std::thread destroying([&] { znMegacoEntityDestruct(remote.get()); });
    // The destruction gets as far as it can while the block is being made.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gated.gate.release();
    destroying.join();
    remote.reset();
    // A block left out of the entity's end would still be there, its timer
    // (a second for a request) reaching the freed entity.
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
}

} // namespace
