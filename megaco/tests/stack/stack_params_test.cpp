/*
 * Checks a freshly constructed stack: its defaults, the clamping of its retransmission setters,
 * and the routing of its TCB and text allocators to their pools. It also checks poisoning of text
 * blocks, the wrap of transaction ids, and removal of a stack the system does not list. SetUp
 * initializes the system before constructing stack_, and TearDown undoes them in reverse order.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "core/memory/znpoison.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacostack.h"
#include "megaco/common/transport/znmegacosystem.h"
#include "megaco/common/transport/znmegacotcb.h"
#include "testing/death_tests.h"

namespace {

class StackParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(znMegacoSystemInit(), 1);
        ASSERT_NE(znMegacoStackConstruct(&stack_, 1, 0), nullptr);
    }
    void TearDown() override
    {
        znMegacoStackDestruct(&stack_);
        znMegacoSystemEnd();
    }
    ZnMegacoStack stack_{};
};

// Timer values are read back in milliseconds; the stack stores them in nanoseconds.
TEST_F(StackParams, Defaults)
{
    EXPECT_EQ(stack_.compactEncoding, 1u);
    EXPECT_EQ(stack_.bundlingDelayMs, 50u);
    EXPECT_EQ(znMegacoStackGetInitialRetransTimeout(&stack_), 2000);
    EXPECT_EQ(znMegacoStackGetMinRetransTimeout(&stack_), 100);
    EXPECT_EQ(znMegacoStackGetMaxRetransTimeout(&stack_), 8000);
    EXPECT_EQ(znMegacoStackGetMaxTotalRetransTime(&stack_), 30000);
    EXPECT_EQ(znMegacoStackGetMaxMsgSize(&stack_), 1400u);
    EXPECT_EQ(stack_.threadPriority, 1u);
    EXPECT_EQ(stack_.poolsOwned, 1u);
    EXPECT_EQ(stack_.keyCallback, nullptr);
    EXPECT_EQ(stack_.preSendHook, nullptr);
}

// One check: the setter, the getter, the value set in milliseconds, and the value expected back.
struct ClampCase {
    void (*set)(ZnMegacoStack*, uint32_t);
    int64_t (*get)(const ZnMegacoStack*);
    uint32_t ms;
    int64_t expected;
};

TEST_F(StackParams, SettersClampTheirRanges)
{
    // Each value outside its range is clamped to the nearer bound. Max retrans is held to
    // 1000..20000, the total to 10000..60000, the minimum to 1..1000, and the initial to
    // 100..20000. Even 4000000000 comes back as 20000.
    const ClampCase cases[] = {
        {znMegacoStackSetMaxRetransTimeout, znMegacoStackGetMaxRetransTimeout, 30000, 20000},
        {znMegacoStackSetMaxRetransTimeout, znMegacoStackGetMaxRetransTimeout, 10, 1000},
        {znMegacoStackSetMaxTotalRetransTime, znMegacoStackGetMaxTotalRetransTime, 15000, 15000},
        {znMegacoStackSetMaxTotalRetransTime, znMegacoStackGetMaxTotalRetransTime, 5, 10000},
        {znMegacoStackSetMaxTotalRetransTime, znMegacoStackGetMaxTotalRetransTime, 90000, 60000},
        {znMegacoStackSetMinRetransTimeout, znMegacoStackGetMinRetransTimeout, 0, 1},
        {znMegacoStackSetMinRetransTimeout, znMegacoStackGetMinRetransTimeout, 2000, 1000},
        {znMegacoStackSetInitialRetransTimeout, znMegacoStackGetInitialRetransTimeout, 500, 500},
        {znMegacoStackSetInitialRetransTimeout, znMegacoStackGetInitialRetransTimeout, 50, 100},
        {znMegacoStackSetInitialRetransTimeout, znMegacoStackGetInitialRetransTimeout, 4000000000u, 20000},
    };
    for (const ClampCase& c : cases) {
        c.set(&stack_, c.ms);
        EXPECT_EQ(c.get(&stack_), c.expected) << c.ms;
    }
    znMegacoStackSetMaxTotalRetransTime(&stack_, 15000);
    // 15000 ms times 1000000 is 15000000000 ns, which needs the 64-bit field.
    EXPECT_EQ(stack_.maxTotalRetransTime, int64_t{15000} * 1000000);
}

TEST_F(StackParams, TcbAllocatorRefusesLargerBlocks)
{
    // A size one byte over a TCB is refused with null rather than served elsewhere.
    EXPECT_EQ(znAllocAllocate(stack_.tcbAlloc, sizeof(ZnMegacoTcb) + 1), nullptr);
    void* block = znAllocAllocate(stack_.tcbAlloc, sizeof(ZnMegacoTcb));
    ASSERT_NE(block, nullptr);
    uint32_t total = 0;
    uint32_t inUse = 0;
    znPoolStatistics(&stack_.tcbPool, &total, &inUse);
    // An exact-size block comes from tcbPool and returns to it when freed.
    EXPECT_EQ(inUse, 1u);
    znAllocDeallocate(stack_.tcbAlloc, sizeof(ZnMegacoTcb), block);
    znPoolStatistics(&stack_.tcbPool, &total, &inUse);
    EXPECT_EQ(inUse, 0u);
}

TEST_F(StackParams, TextAllocatorSendsLargeRequestsToTheDefaultAllocator)
{
    uint32_t total = 0;
    uint32_t inUse = 0;
    void* big = znAllocAllocate(stack_.textAlloc, 300);
    ASSERT_NE(big, nullptr);
    znPoolStatistics(&stack_.textPool, &total, &inUse);
    // 300 bytes does not come from textPool, while 256 does. Each free passes the size it was
    // allocated with, so it returns to where it came from.
    EXPECT_EQ(inUse, 0u);
    void* small = znAllocAllocate(stack_.textAlloc, 256);
    znPoolStatistics(&stack_.textPool, &total, &inUse);
    EXPECT_EQ(inUse, 1u);
    znAllocDeallocate(stack_.textAlloc, 300, big);
    znAllocDeallocate(stack_.textAlloc, 256, small);
    znPoolStatistics(&stack_.textPool, &total, &inUse);
    EXPECT_EQ(inUse, 0u);
}

#ifdef ZN_MEM_POISONING

unsigned char readByte(const void* block, uint32_t offset)
{
    // The volatile read cannot be optimized away, so a poisoned byte is really touched.
    return static_cast<const volatile unsigned char*>(block)[offset];
}

using StackParamsDeathTest = StackParams;

// A text block is larger than most requests: what its user did not ask for,
// and all of it once freed, reads as out of bounds.
TEST_F(StackParamsDeathTest, ABufferBlockReachesOnlyAsFarAsWasAsked)
{
    zntest::useThreadsafeDeathTests();
    void* text = znAllocAllocate(stack_.textAlloc, 100);
    ASSERT_NE(text, nullptr);
    std::memset(text, 'x', 100);
    // Byte 100 is the first one past the 100 that were asked for.
    EXPECT_DEATH(readByte(text, 100), "AddressSanitizer: use-after-poison");
    znAllocDeallocate(stack_.textAlloc, 100, text);
    EXPECT_DEATH(readByte(text, 0), "AddressSanitizer: use-after-poison");

    // The pool hands back the same block, and asking for the full block size makes all of it
    // readable.
    void* again = znAllocAllocate(stack_.textAlloc, ZN_MEGACO_STACK_TEXT_BLOCK);
    ASSERT_EQ(again, text);
    std::memset(again, 'y', ZN_MEGACO_STACK_TEXT_BLOCK);
    EXPECT_EQ(readByte(again, ZN_MEGACO_STACK_TEXT_BLOCK - 1), 'y');
    znAllocDeallocate(stack_.textAlloc, ZN_MEGACO_STACK_TEXT_BLOCK, again);
}

#endif

TEST_F(StackParams, TransactionIdsWrapAfter999999)
{
    ZnMegacoEntityAddress address;
    znMegacoEntityAddressConstruct(&address, "127.0.0.1", "127.0.0.1", 2944);
    ZnMegacoEntity local;
    // TCP for a gateway opens no socket, so no port is needed here.
    znMegacoEntityConstructLocal(&local, &address, 0, ZN_MEGACOENTITYTYPE_MG, ZN_TRANSPORT_TCP, 0, &stack_);
    EXPECT_EQ(znMegacoEntityGetNextTransactionId(&local), 1u);
    EXPECT_EQ(znMegacoEntityGetNextTransactionId(&local), 2u);
    local.nextTransactionId = 999999;
    EXPECT_EQ(znMegacoEntityGetNextTransactionId(&local), 999999u);
    // After 999999 the counter wraps to 1.
    EXPECT_EQ(znMegacoEntityGetNextTransactionId(&local), 1u);
    EXPECT_EQ(local.socket, nullptr);
    // The local entity's transaction table starts with 53 buckets.
    EXPECT_EQ(local.tcbTable.buckets.size, 53u);
    znMegacoEntityDestruct(&local);
    znMegacoEntityAddressDestruct(&address);
}

TEST_F(StackParams, RemoveStackThatIsNotListedDoesNothing)
{
    ZnMegacoStack other{};
    // Removing a stack that was never added has no effect; the add and remove that follow leave
    // the list as before.
    znMegacoSystemRemoveStack(&other);
    znMegacoSystemAddStack(&stack_);
    znMegacoSystemRemoveStack(&stack_);
}

} // namespace
